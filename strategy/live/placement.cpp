// The start of a pass in which the table takes bets, and the placing of its bets: four
// streets by the host's placement plan, then the two corners chip by chip.
#include "strategy/host/live_graph.hpp"
#include "strategy/host/tablehand.hpp"
#include "strategy/live/run_state.hpp"
#include "strategy/simulation/generic_model.hpp"
#include "strategy/names.hpp"

#include <utility>

namespace brevant::live {
namespace {

using frame::Object;

constexpr const char* kOldWay = "Old way";
constexpr long long kStreetCount = 4;  // the positions the street total is spread over
constexpr double kStreetPause = 0.05;
constexpr double kCornerPause = 0.01;
constexpr double kDoublePause = 0.2;
constexpr double kDoublePauseStakeUs = 0.5;
constexpr int kCorners[] = {11, 23};  // named by their lowest numbers

frame::Name items_name{"items"};

// `first, second = value`, with the runtime's errors for anything but exactly two items.
std::pair<Object, Object> unpack_pair(const Object& value) {
  PyObject* iterator = PyObject_GetIter(value.get());
  if (iterator == nullptr) {
    PyTypeObject* type = Py_TYPE(value.get());
    if (PyErr_ExceptionMatches(PyExc_TypeError) && type->tp_iter == nullptr && !PySequence_Check(value.get())) {
      PyErr_Clear();
      frame::raise(PyExc_TypeError, "cannot unpack non-iterable %.200s object", type->tp_name);
    }
    throw frame::PythonError();
  }
  const Object items = Object::steal(iterator);
  Object parts[2];
  for (int i = 0; i < 2; ++i) {
    PyObject* next = PyIter_Next(items.get());
    if (next == nullptr) {
      if (PyErr_Occurred()) throw frame::PythonError();
      frame::raise(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", i);
    }
    parts[i] = Object::steal(next);
  }
  PyObject* extra = PyIter_Next(items.get());
  if (extra != nullptr) {
    Py_DECREF(extra);
    frame::raise(PyExc_ValueError, "too many values to unpack (expected 2)");
  }
  if (PyErr_Occurred()) throw frame::PythonError();
  return {std::move(parts[0]), std::move(parts[1])};
}

// Calls `step` for each element of an iterable.
template <class Step>
void for_each(const Object& iterable, Step&& step) {
  const Object iterator = Object::steal(PyObject_GetIter(iterable.get()));
  while (PyObject* next = PyIter_Next(iterator.get())) step(Object::steal(next));
  if (PyErr_Occurred()) throw frame::PythonError();
}

// `for _ in range(count): step()`, so a count that is no integer fails as range() does.
template <class Step>
void repeat(const Object& count, Step&& step) {
  for_each(Object::borrow(frame::bound_builtin(builtin::range))(count), [&](const Object&) { step(); });
}

// Walks a chip combination's (chip value, count) pairs, in the mapping's own order.
template <class Pair>
void for_each_pair(const Object& unit_counts_dict, Pair&& pair) {
  for_each(unit_counts_dict.attr(items_name.get())(), [&](const Object& item) {
    auto [base_unit_1, count] = unpack_pair(item);
    pair(base_unit_1, count);
  });
}

// The balance handed to the chip selection is the one before this spin's stake is charged.
Object select_chip(Run& run, const Object& chip) {
  return host::click_at_base_unit(run.casino, run.table, run.currency, chip, run.pass_balance, run.initial_balance,
                                  run.version);
}

// The placing actions: each one that the host carried out is one undo should the pass fail.
void place_on_street(Run& run, const Object& street) {
  host::click_on_triple(run.casino, run.table, street);
  run.placed += 1;
}

void press_double(Run& run) {
  host::click_at_double(run.casino, run.table, run.initial_balance, run.version);
  run.placed += 1;
}

void place_on_corner(Run& run, int corner) {
  host::click_on_square(run.casino, run.table, corner);
  run.placed += 1;
}

// The streets chip value by chip value, when the host has no plan with the double control.
void place_streets_old_way(Run& run) {
  run.at();
  const Object unit_counts_dict = host::find_best_combination(run.casino, run.table, run.currency,
                                                              round2(run.level * run.base_unit), run.version);
  for_each_pair(unit_counts_dict, [&](const Object& base_unit_1, const Object& count) {
    run.at();
    const Object click = select_chip(run, base_unit_1);
    for_each(run.streets, [&](const Object& street) {
      run.at();
      repeat(count, [&] {
        place_on_street(run, street);
        pause(kStreetPause);
      });
    });
  });
}

// The streets by the host's plan: a chip step on every street, then presses of the double
// control, step by step; every press comes before any corner chip is on the layout.
void place_streets_by_plan(Run& run, const Object& street_total) {
  run.at();
  const Object plan = host::optimize_bet_placement(run.casino, run.table, run.currency, kStreetCount, street_total,
                                                   run.version);
  run.at();
  const auto [bets, doubles] = unpack_pair(plan);
  const Py_ssize_t steps = frame::length(bets);
  for (Py_ssize_t i = 0; i < steps; ++i) {
    run.at();
    if (bets[i] != 0LL) {
      const Object click = select_chip(run, bets[i]);
      for_each(run.streets, [&](const Object& street) {
        run.at();
        place_on_street(run, street);
        pause(kStreetPause);
      });
    }
    run.at();
    if (doubles[i] != 0LL) {
      repeat(doubles[i], [&] {
        run.at();
        pause(run.casino == kStakeUs ? kDoublePauseStakeUs : kDoublePause);
        press_double(run);
      });
    }
  }
}

void place_corners(Run& run) {
  run.at();
  const Object corner_stake = round2(simulation::PythonArithmetic().fibo(run.level) * run.base_unit);
  const Object unit_counts_dict =
      host::find_best_combination(run.casino, run.table, run.currency, corner_stake, run.version);
  // The same combination, walked once per corner.
  for (int corner : kCorners) {
    for_each_pair(unit_counts_dict, [&](const Object& base_unit_1, const Object& count) {
      run.at();
      const Object click = select_chip(run, base_unit_1);
      repeat(count, [&] {
        run.at();
        place_on_corner(run, corner);
        pause(kCornerPause);
      });
    });
  }
}

}  // namespace

void start_pass(Run& run) {
  run.at();
  record_point(run);
  // The first pass has nothing new to show: the window opened on the starting point.
  run.at();
  if (run.just_start == 0 && window_in_use(run)) {
    host::update_graph(run.live_graph, kStrategyName, run.spins, run.balances, round2(run.bet_amount));
    run.at();
    host::keep_alive(run.live_graph);
  }
  run.at();
  if (run.number > 0LL) {
    frame::global(names::scan_n_numbers)(run.casino, run.table, run.currency, run.balance, run.initial_balance,
                                         run.version, run.number, run.winning_numbers,
                                         frame::integer(run.just_start));
  }
}

void place_bets(Run& run) {
  run.at();
  run.pass_balance = run.balance.ref();
  run.placed = 0;
  const Object street_total = round2((kStreetCount * run.level) * run.base_unit);
  const Object plan = host::optimize_bet_placement(run.casino, run.table, run.currency, kStreetCount, street_total,
                                                   run.version);
  if (plan == kOldWay) {
    place_streets_old_way(run);
  } else {
    place_streets_by_plan(run, street_total);
  }
  place_corners(run);
}

}  // namespace brevant::live

namespace brevant::live {

void take_back_chips(Run& run) noexcept {
  if (run.placed == 0) return;
  // The first undo that fails ends the taking back: the host's layout is then no longer
  // known. Its error goes with the pass's failure, as that failure's context.
  frame::keeping_error(
      [&] {
        for (; run.placed > 0; --run.placed) {
          host::click_at_undo(run.casino, run.table, run.pass_balance, run.initial_balance);
        }
      },
      frame::CleanupFailure::chain_as_context);
}

}  // namespace brevant::live
