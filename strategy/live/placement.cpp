// The start of a pass in which the table takes bets, and the placing of its bets: four
// streets by the host's placement plan, then the two corners chip by chip; and the taking
// back of this pass's chips should it fail while they lie on the open layout.
#include "strategy/host/live_graph.hpp"
#include "strategy/host/tablehand.hpp"
#include "strategy/live/run_state.hpp"
#include "strategy/names.hpp"

#include <utility>

namespace brevant::live {
namespace {

using frame::Object;

constexpr const char* kOldWay = "Old way";
constexpr double kStreetPause = 0.05;
constexpr double kCornerPause = 0.01;
constexpr double kDoublePause = 0.2;
constexpr double kDoublePauseStakeUs = 0.5;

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
  if (PyObject* extra = PyIter_Next(items.get())) {
    const Object dropped = Object::steal(extra);
    frame::raise(PyExc_ValueError, "too many values to unpack (expected 2)");
  }
  if (PyErr_Occurred()) throw frame::PythonError();
  return {std::move(parts[0]), std::move(parts[1])};
}

// `for _ in range(count): step()`, so a count that is no integer fails as range() does.
template <class Step>
void repeat(const Object& count, Step&& step) {
  frame::for_each(frame::builtin(builtin::range)(count), [&](const Object&) { step(); });
}

// Walks a chip combination's (chip value, count) pairs, in the mapping's own order.
template <class Pair>
void for_each_pair(const Object& unit_counts_dict, Pair&& pair) {
  frame::for_each(unit_counts_dict.attr(attr::items)(), [&](const Object& item) {
    auto [base_unit_1, count] = unpack_pair(item);
    pair(base_unit_1, count);
  });
}

// The balance handed to the chip selection is the one before this spin's stake is charged.
Object select_chip(Run& run, const Object& chip, const host::Where& where = host::Where::current()) {
  return host::click_at_base_unit(host::Located(run.casino, where), run.table, run.currency, chip, run.pass_balance,
                                  run.start.initial_balance, run.version);
}

// The placing actions. Each is one undo should the pass fail, from the moment the host is
// given it: a click that raises may still have put its chip down. When it had not, the
// extra undo comes first and takes back the pass's latest chip in its stead, so that the
// last one finds nothing left (a host does nothing there; the virtual table refuses,
// which ends the taking back with everything back).
void note_placing(Run& run) { run.placed += 1; }

void place_on_street(Run& run, int street) {
  host::click_on_triple.noting_start([&] { note_placing(run); }, run.casino, run.table, street);
}

void press_double(Run& run) {
  host::click_at_double.noting_start([&] { note_placing(run); }, run.casino, run.table, run.start.initial_balance,
                                     run.version);
}

void place_on_corner(Run& run, int corner) {
  host::click_on_square.noting_start([&] { note_placing(run); }, run.casino, run.table, corner);
}

// The streets chip value by chip value, when the host has no plan with the double control.
void place_streets_old_way(Run& run) {
  const Object street_stake = scheme::street_stake(kArithmetic, run.state.level, run.base_unit);
  const Object unit_counts_dict =
      host::find_best_combination(run.casino, run.table, run.currency, street_stake, run.version);
  for_each_pair(unit_counts_dict, [&](const Object& base_unit_1, const Object& count) {
    const Object click = select_chip(run, base_unit_1);
    for (int street : scheme::kStreets) {
      repeat(count, [&] {
        place_on_street(run, street);
        pause(kStreetPause);
      });
    }
  });
}

// The streets by the host's plan: a chip step on every street, then presses of the double
// control, step by step; every press comes before any corner chip is on the layout.
void place_streets_by_plan(Run& run, const Object& street_total) {
  const Object plan = host::optimize_bet_placement(run.casino, run.table, run.currency, scheme::kStreetCount,
                                                   street_total, run.version);
  const auto [bets, doubles] = unpack_pair(plan);
  const Py_ssize_t steps = frame::length(bets);
  for (Py_ssize_t i = 0; i < steps; ++i) {
    if (bets[i] != 0LL) {
      const Object click = select_chip(run, bets[i]);
      for (int street : scheme::kStreets) {
        place_on_street(run, street);
        pause(kStreetPause);
      }
    }
    if (doubles[i] != 0LL) {
      repeat(doubles[i], [&] {
        pause(run.casino == host::kStakeUs ? kDoublePauseStakeUs : kDoublePause);
        press_double(run);
      });
    }
  }
}

void place_corners(Run& run) {
  const Object corner_stake = scheme::corner_stake(kArithmetic, run.state.level, run.base_unit);
  const Object unit_counts_dict =
      host::find_best_combination(run.casino, run.table, run.currency, corner_stake, run.version);
  // The same combination, walked once per corner.
  for (int corner : scheme::kCorners) {
    for_each_pair(unit_counts_dict, [&](const Object& base_unit_1, const Object& count) {
      const Object click = select_chip(run, base_unit_1);
      repeat(count, [&] {
        place_on_corner(run, corner);
        pause(kCornerPause);
      });
    });
  }
}

}  // namespace

void start_pass(Run& run) {
  record_point(run);
  // The first pass has nothing new to show: the window opened on the starting point. The
  // stake is kept rounded to cents.
  if (run.just_start == 0 && window_in_use(run)) {
    host::update_graph(run.live_graph, kStrategyName, run.spins, run.balances, run.state.bet_amount);
    host::keep_alive(run.live_graph);
  }
  if (run.number > 0LL) {
    frame::global(names::scan_n_numbers)(run.casino, run.table, run.currency, run.state.balance,
                                         run.start.initial_balance, run.version, run.number,
                                         run.covered.winning_numbers, frame::integer(run.just_start));
  }
}

void place_bets(Run& run) {
  run.pass_balance = run.state.balance.ref();
  run.placed = 0;
  const Object street_total = scheme::street_total(kArithmetic, run.state.level, run.base_unit);
  const Object plan = host::optimize_bet_placement(run.casino, run.table, run.currency, scheme::kStreetCount,
                                                   street_total, run.version);
  if (plan == kOldWay) {
    place_streets_old_way(run);
  } else {
    place_streets_by_plan(run, street_total);
  }
  place_corners(run);
}

void take_back_chips(Run& run) noexcept {
  if (run.placed == 0) return;
  // The first undo that fails ends the taking back: the host's layout is then no longer
  // known. Its error goes with the pass's failure, as that failure's context.
  frame::keeping_error(
      [&] {
        for (; run.placed > 0; --run.placed) {
          host::click_at_undo(run.casino, run.table, run.pass_balance, run.start.initial_balance);
        }
      },
      frame::CleanupFailure::chain_as_context);
}

}  // namespace brevant::live
