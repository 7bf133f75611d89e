// The exact odds functions: arguments checked with the interpreter held, the chain solved
// with it released, the figures handed back as Python objects.
#include "odds/exact.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/native/cores.hpp"
#include "odds/arguments.hpp"
#include "odds/chain/solve.hpp"
#include "odds/released.hpp"
#include "odds/results.hpp"

namespace brevant::odds {
namespace {

constexpr const char* kNoChips = "chips must not be empty";
constexpr const char* kNotCallable = "progress must be None or a callable";
constexpr const char* kSharedGraph = "shared graph";
constexpr const char* kPerGroup = "per group";
constexpr const char* kPlaceByPlace = "shared graph, place by place";
constexpr const char* kUnknownMethod = "method must be 'shared graph', 'shared graph, place by place' or 'per group'";
constexpr const char* kOffGrid =
    "the exact chain of these amounts reaches levels beyond 72, where a run's amounts are no longer exact in doubles";

using frame::Object;

uint64_t memory_limit(const frame::Optional& value) {
  return count(value, "memory_limit", 0, kLargestCount, static_cast<uint64_t>(kDefaultMemoryLimit));
}

Object unsigned_integer(uint64_t value) { return Object::steal(PyLong_FromUnsignedLongLong(value)); }

// `chip <= bound` as the runtime compares them.
bool at_most(PyObject* chip, const Object& bound) { return Object::borrow(chip) <= bound; }

[[noreturn]] void raise_too_large(const ChainSize& size, uint64_t limit) {
  Object error = chain_too_large()(unsigned_integer(size.states), unsigned_integer(size.bytes),
                                    unsigned_integer(limit));
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
  throw frame::PythonError();
}

// How often a solve tells its progress to the callable it was given, once it has run that long.
constexpr double kProgressEvery = 1.0;

// The interpreter taken back for a call, on a thread that released it.
class Interpreter {
 public:
  Interpreter() : state_(PyGILState_Ensure()) {}
  ~Interpreter() { PyGILState_Release(state_); }
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

 private:
  PyGILState_STATE state_;
};

// Solves with the interpreter released; Ctrl+C abandons the solve, and so does an error of
// `progress` (None or a callable of the groups solved, the groups and the seconds so far).
ChainResult solved(const ChainInputs& inputs, uint64_t limit, Method method = Method::automatic,
                   PyObject* progress = Py_None) {
  PyObject* const callable = progress == Py_None ? nullptr : progress;
  if (callable != nullptr && !PyCallable_Check(callable)) frame::raise(PyExc_TypeError, "%s", kNotCallable);
  try {
    Released released;
    double next_report = kProgressEvery;
    auto checkpoint = [&](const Progress& p) {
      released.checkpoint();
      if (callable == nullptr || p.seconds < next_report) return;
      next_report = p.seconds + kProgressEvery;
      bool failed = false;
      {
        Interpreter interpreter;
        const Object told = Object::steal(PyObject_CallFunction(callable, "LLd", static_cast<long long>(p.groups_done),
                                                                static_cast<long long>(p.groups), p.seconds));
        failed = told.get() == nullptr;
      }
      if (failed) throw frame::PythonError();
    };
    return solve_chain(inputs, limit, checkpoint, method);
  } catch (const TooLarge& too_large) {
    raise_too_large(too_large.size, limit);
  } catch (const OffGrid&) {
    frame::raise(PyExc_ValueError, "%s", kOffGrid);
  }
}

double percentage(const ChainResult& r) { return std::clamp(r.goal_probability * 100.0, 0.0, 100.0); }

// The amounts of a run, at the table whose limit `table_limit` is when it is a number
// (chain_size()'s and solve_time()'s); None or left out: the simulator's run.
template <class Arguments>
ChainInputs amounts_at(const Arguments& args) {
  ChainInputs inputs = run_amounts(args);
  if (args.table_limit.or_none() != Py_None) inputs.table = table_at(args.table_limit.get());
  return inputs;
}

// The expected loss, summed from the distribution itself with the rounding of the sum carried
// along (Neumaier). Each term, the loss of one final balance times its chance, is a small
// number computed nearly exactly; a sum of final balances would carry the rounding of every
// large product, and the start minus that sum keeps no digit of a loss of cents at a balance
// of 1e11. The expected final balance is then the start minus this loss, one rounding.
double expected_loss(const ChainResult& r) {
  double sum = 0, carried = 0;
  for (const auto& [balance, probability] : r.distribution) {
    const double term = (r.starting_balance - balance) * probability;
    const double next = sum + term;
    carried += std::fabs(sum) >= std::fabs(term) ? (sum - next) + term : (term - next) + sum;
    sum = next;
  }
  return sum + carried;
}

}  // namespace

Object exact_goal_probability(const ExactGoalProbabilityArguments& args) {
  const ChainInputs inputs = run_amounts(args);
  return frame::real(percentage(solved(inputs, memory_limit(args.memory_limit))));
}

Object chain_size(const ChainSizeArguments& args) {
  const ChainInputs inputs = amounts_at(args);
  ChainSize size{};
  try {
    size = ChainLayout(inputs).size();
  } catch (const OffGrid&) {
    frame::raise(PyExc_ValueError, "%s", kOffGrid);
  }
  return Object::steal(PyTuple_Pack(2, unsigned_integer(size.states).get(), unsigned_integer(size.bytes).get()));
}

namespace {

// The Solution of solve() and of _solve_with(), whose arguments open alike.
template <class Arguments>
Object solution(const Arguments& args, Method method, PyObject* progress) {
  const ChainInputs inputs = run_amounts(args);
  const ChainResult r = solved(inputs, memory_limit(args.memory_limit), method, progress);
  const double loss = expected_loss(r);
  Object distribution = Object::steal(PyTuple_New(static_cast<Py_ssize_t>(r.distribution.size())));
  for (std::size_t i = 0; i < r.distribution.size(); ++i) {
    Object pair = Object::steal(PyTuple_Pack(2, frame::real(r.distribution[i].first).get(),
                                             frame::real(r.distribution[i].second).get()));
    PyTuple_SET_ITEM(distribution.get(), static_cast<Py_ssize_t>(i), pair.release());
  }
  return record(
      Record::solution,
      {{"base_unit", args.base_unit},
       {"initial_balance", args.initial_balance},
       {"goal", args.goal},
       {"max_loss", args.max_loss},
       {"percentage", percentage(r)},
       {"goal_probability", std::clamp(r.goal_probability, 0.0, 1.0)},
       {"below_start_probability", std::clamp(r.below_start_probability, 0.0, 1.0)},
       {"expected_spins", r.expected_spins},
       {"expected_final_balance", r.starting_balance - loss},
       {"expected_loss", loss},
       {"distribution", distribution},
       {"highest_level", static_cast<long long>(r.highest_level)},
       {"states", unsigned_integer(r.states)},
       {"states_reached", unsigned_integer(r.states_reached)}});
}

}  // namespace

Object solve(const SolveArguments& args) { return solution(args, Method::automatic, args.progress.or_none()); }

namespace {

Object percentages(const std::array<double, scheme::kOutcomes>& probabilities) {
  std::array<Object, scheme::kOutcomes> figures;
  for (std::size_t i = 0; i < figures.size(); ++i) {
    figures[i] = frame::real(std::clamp(probabilities[i] * 100.0, 0.0, 100.0));
  }
  return outcomes(figures);
}

// The TableOdds of table_odds() and of _table_odds_with(), whose arguments open alike; the
// latter requires scan_length and casino, which the former may leave out.
template <class Arguments>
Object odds_at_table(const Arguments& args, uint64_t limit, Method method, PyObject* progress) {
  const frame::Optional& scan_length = args.scan_length;
  const frame::Optional& casino = args.casino;
  ChainInputs inputs = run_amounts(args);
  inputs.table = table_at(args.table_limit.get(), scan_length, casino);
  const ChainResult r = solved(inputs, limit, method, progress);
  Object distribution = Object::steal(PyTuple_New(static_cast<Py_ssize_t>(r.finals.size())));
  for (std::size_t i = 0; i < r.finals.size(); ++i) {
    const FinalBalance& f = r.finals[i];
    Object entry = Object::steal(PyTuple_Pack(3, frame::real(f.balance).get(), frame::real(f.probability).get(),
                                              frame::text(scheme::kOutcomeTexts[static_cast<int>(f.outcome)]).get()));
    PyTuple_SET_ITEM(distribution.get(), static_cast<Py_ssize_t>(i), entry.release());
  }
  const double loss = expected_loss(r);
  return record(
      Record::table_odds,
      {{"base_unit", args.base_unit},
       {"initial_balance", args.initial_balance},
       {"goal", args.goal},
       {"max_loss", args.max_loss},
       {"table_limit", args.table_limit},
       {"scan_length", shown_scan_length(scan_length)},
       {"casino", casino.or_none()},
       {"outcomes", percentages(r.outcome_probability)},
       {"expected_spins", r.expected_spins},
       {"expected_table_spins", r.expected_table_spins},
       {"expected_final_balance", r.starting_balance - loss},
       {"expected_loss", loss},
       {"distribution", distribution},
       {"states", unsigned_integer(r.states)},
       {"states_reached", unsigned_integer(r.states_reached)}});
}

// The method named by a test: 'shared graph', 'shared graph, place by place' or 'per group'.
Method named_method(const Object& method) {
  PyObject* value = method.get();
  Py_ssize_t length = 0;
  const char* text = PyUnicode_Check(value) ? PyUnicode_AsUTF8AndSize(value, &length) : nullptr;
  if (text == nullptr) {
    if (!PyErr_Occurred()) frame::raise(PyExc_TypeError, "%s", kUnknownMethod);
    throw frame::PythonError();
  }
  const std::string_view name(text, static_cast<std::size_t>(length));
  if (name == kSharedGraph) return Method::shared_graph;
  if (name == kPlaceByPlace) return Method::shared_graph_place_by_place;
  if (name == kPerGroup) return Method::per_group;
  frame::raise(PyExc_ValueError, "%s", kUnknownMethod);
}

}  // namespace

Object table_odds(const TableOddsArguments& args) {
  return odds_at_table(args, memory_limit(args.memory_limit), Method::automatic, args.progress.or_none());
}

Object table_odds_with(const TableOddsWithArguments& args) {
  return odds_at_table(args, static_cast<uint64_t>(kDefaultMemoryLimit), named_method(args.method), Py_None);
}

Object solve_time(const SolveTimeArguments& args) {
  const ChainInputs inputs = amounts_at(args);
  try {
    // On the threads a solve within the default memory bound takes on this machine's cores.
    const ChainLayout layout(inputs);
    return frame::real(layout.predicted_seconds(static_cast<uint64_t>(kDefaultMemoryLimit), native::available_cores()));
  } catch (const OffGrid&) {
    frame::raise(PyExc_ValueError, "%s", kOffGrid);
  }
}

Object solve_with(const SolveWithArguments& args) { return solution(args, named_method(args.method), Py_None); }

Object best_base_unit(const BestBaseUnitArguments& args) {
  const Object chips = Object::steal(PySequence_Tuple(args.chips.get()));
  const double initial_balance = amount(args.initial_balance.get(), "initial_balance");
  const double goal = amount(args.goal.get(), "goal");
  const double max_loss = amount(args.max_loss.get(), "max_loss");
  const uint64_t limit = memory_limit(args.memory_limit);
  const bool at_table = args.table_limit.or_none() != Py_None;
  const Table table = at_table ? table_at(args.table_limit.get()) : Table{};
  const Py_ssize_t n = PyTuple_GET_SIZE(chips.get());
  if (n == 0) frame::raise(PyExc_ValueError, "%s", kNoChips);

  Object figures = Object::steal(PyTuple_New(n));
  Py_ssize_t best = 0;
  double best_percentage = -1;
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* chip = PyTuple_GET_ITEM(chips.get(), i);
    const std::string name = "chips[" + std::to_string(i) + "]";
    require_number(chip, name.c_str());
    // Eligibility first, by the runtime's own comparisons: a chip above the goal, the balance
    // or the loss limit (an infinity, a NaN, any int however large) gets 0.0 and is not
    // checked further; an eligible one must be a playable base unit.
    double figure = 0.0;
    if (at_most(chip, args.goal) && at_most(chip, args.initial_balance) && at_most(chip, args.max_loss)) {
      const ChainInputs inputs{base_unit(chip, name.c_str()), initial_balance, goal, max_loss, table};
      const ChainResult r = solved(inputs, limit);
      figure = at_table ? std::clamp(r.outcome_probability[static_cast<std::size_t>(scheme::Outcome::won)] * 100.0,
                                     0.0, 100.0)
                        : percentage(r);
    }
    if (figure > best_percentage) {
      best_percentage = figure;
      best = i;
    }
    PyTuple_SET_ITEM(figures.get(), i, PyTuple_Pack(2, chip, frame::real(figure).get()));
    if (PyTuple_GET_ITEM(figures.get(), i) == nullptr) throw frame::PythonError();
  }
  return record(Record::best_base_unit, {{"base_unit", PyTuple_GET_ITEM(chips.get(), best)},
                                         {"percentage", best_percentage},
                                         {"figures", figures}});
}

}  // namespace brevant::odds
