// The estimate's arguments checked with the interpreter held, the engine's job run with it
// released, and Ctrl+C noticed at every poll of the job.
#include "odds/estimate_function.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "odds/arguments.hpp"
#include "odds/estimate/engine.hpp"
#include "odds/released.hpp"
#include "odds/results.hpp"

namespace brevant::odds {
namespace {

// Serves the Python calls that estimate odds by simulation, and the interval on its own. An
// estimate first converts its arguments, then hands plain numbers to a job on worker threads and
// polls it with the interpreter released, and at last turns the counts into percentages with their
// errors. Both kinds of estimate share the seed and thread rules and the polling loop. The order
// matters: Python objects are read before the release and built after the interpreter is held
// again.
constexpr auto kPoll = std::chrono::milliseconds(50);
// The runs of an estimate that leaves them out, as its text signature shows (runs=1_000_000).
constexpr uint64_t kDefaultRuns = 1'000'000;
constexpr const char* kNotASeed = "seed must be None or an int, not %.200s";
constexpr const char* kSeedRange = "seed must be from 0 to 2**64 - 1, got %R";
constexpr const char* kMoreSuccessesThanRuns = "successes must be at most runs, got %R of %R";

uint64_t seed_argument(const frame::Optional& argument) {
  PyObject* const value = argument.or_none();
  if (value == Py_None) return estimate::fresh_seed();
  // A bool is a subclass of int in Python, so True would pass the first test and has to be turned
  // away by name.
  if (!PyLong_Check(value) || PyBool_Check(value)) frame::raise(PyExc_TypeError, kNotASeed, Py_TYPE(value)->tp_name);
  const unsigned long long seed = PyLong_AsUnsignedLongLong(value);
  // The value -1 marks a failure but is also what the valid seed 2**64 - 1 converts to, so the
  // pending error decides. A negative int and 2**64 both raise OverflowError, which is replaced by
  // a ValueError showing the seed; other errors pass through unchanged.
  if (seed == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw frame::PythonError();
    PyErr_Clear();
    frame::raise(PyExc_ValueError, kSeedRange, value);
  }
  return seed;
}

unsigned threads_argument(const frame::Optional& threads) {
  if (threads.or_none() == Py_None) return 0;  // every core
  // The lower bound of 1 keeps an explicit 0 from being taken for the "every core" value above.
  return static_cast<unsigned>(count(threads.get(), "threads", 1, estimate::kMaxThreads));
}

}  // namespace

namespace {

// Runs the job with the interpreter released, Ctrl+C cancelling it; the engine's refusals as
// ValueError.
template <class Job>
auto run_released(Job& job) {
  {
    // The inner block ends the release before result() is called, so the interpreter is held when
    // the result or an exception reaches the caller. If checkpoint() throws, the caller's job goes
    // out of scope and is cancelled and joined.
    Released released;
    while (!job.wait_for(kPoll)) released.checkpoint();
  }
  return job.result();
}

}  // namespace

frame::Object estimate_function(const EstimateArguments& args) {
  const ChainInputs amounts = run_amounts(args);
  const uint64_t runs = count(args.runs, "runs", 1, kLargestCount, kDefaultRuns);
  const uint64_t seed = seed_argument(args.seed);
  const unsigned threads = threads_argument(args.threads);
  const estimate::Inputs inputs{amounts.base_unit, amounts.initial_balance, amounts.goal, amounts.max_loss,
                                estimate::kHighestLevel};
  // Declared outside the try block because the job is gone by the time the record is built from
  // them.
  estimate::Counts counts;
  unsigned used = 0;
  try {
    estimate::Job job(inputs, runs, seed, threads);  // its destructor cancels and joins
    used = job.threads();
    counts = run_released(job);
  } catch (const std::invalid_argument& error) {
    // The text goes in as an argument of "%s", so a percent sign within it is not read as a
    // format.
    frame::raise(PyExc_ValueError, "%s", error.what());
  }
  const double n = static_cast<double>(counts.runs);
  // For 250 successes of 1000 the share is 0.25 and the standard error 100 * sqrt(0.25 * 0.75 /
  // 1000), about 1.37 percent. At a share of 0 or 1 that error is 0, while the Wilson interval
  // still has a width.
  const double share = static_cast<double>(counts.successes) / n;
  const estimate::Interval interval = estimate::wilson_interval(counts.successes, counts.runs);
  return record(
      Record::estimate,
      {{"percentage", static_cast<double>(counts.successes) * 100.0 / n},
       {"low", interval.low * 100.0},
       {"high", interval.high * 100.0},
       {"standard_error", 100.0 * std::sqrt(share * (1.0 - share) / n)},
       {"successes", frame::Object::steal(PyLong_FromUnsignedLongLong(counts.successes))},
       {"runs", frame::Object::steal(PyLong_FromUnsignedLongLong(counts.runs))},
       {"seed", frame::Object::steal(PyLong_FromUnsignedLongLong(seed))},
       {"threads", static_cast<long long>(used)}});
}

namespace {

// The mean of a sum over n runs and its standard error, from the sum of squares.
std::pair<double, double> mean_and_error(double sum, double squares, double n) {
  const double mean = sum / n;
  // Since sum * mean is n times the squared mean, runs of 3 and 5 spins (sum 8, squares 34) give
  // mean 4, variance (34 - 32) / 1 = 2 and error sqrt(2 / 2) = 1. Rounding can push the difference
  // slightly below zero when the runs are nearly equal, and the max keeps the root from becoming
  // NaN. A single run has no spread to measure and reports 0.
  const double variance = n > 1 ? std::max(0.0, (squares - sum * mean) / (n - 1)) : 0.0;
  return {mean, std::sqrt(variance / n)};
}

}  // namespace

frame::Object table_estimate(const TableEstimateArguments& args) {
  const ChainInputs amounts = run_amounts(args);
  const Table table = table_at(args.table_limit.get(), args.scan_length, args.casino);
  const uint64_t runs = count(args.runs, "runs", 1, kLargestCount, kDefaultRuns);
  const uint64_t seed = seed_argument(args.seed);
  const unsigned threads = threads_argument(args.threads);
  const estimate::Inputs inputs{amounts.base_unit, amounts.initial_balance, amounts.goal, amounts.max_loss,
                                estimate::kHighestLevel};
  // A table without a limit becomes infinity, which TablePlay defines as no limit.
  const estimate::TablePlay play{table.limit.value_or(HUGE_VAL), table.scan};
  estimate::TableCounts counts;
  unsigned used = 0;
  try {
    estimate::TableJob job(inputs, play, runs, seed, threads);
    used = job.threads();
    counts = run_released(job);
  } catch (const std::invalid_argument& error) {
    frame::raise(PyExc_ValueError, "%s", error.what());
  }
  const double n = static_cast<double>(counts.runs);
  std::array<frame::Object, scheme::kOutcomes> percentages, intervals, errors;
  // Each outcome is treated as a yes-or-no count of its own against all runs, so the intervals are
  // separate and their ends need not add up to 100.
  for (std::size_t i = 0; i < percentages.size(); ++i) {
    const uint64_t k = counts.outcomes[i];
    const double share = static_cast<double>(k) / n;
    const estimate::Interval interval = estimate::wilson_interval(k, counts.runs);
    percentages[i] = frame::real(share * 100.0);
    // PyTuple_Pack takes its own references, so the temporary floats may be released at the end of
    // the statement.
    intervals[i] = frame::Object::steal(
        PyTuple_Pack(2, frame::real(interval.low * 100.0).get(), frame::real(interval.high * 100.0).get()));
    if (intervals[i].get() == nullptr) throw frame::PythonError();
    errors[i] = frame::real(100.0 * std::sqrt(share * (1.0 - share) / n));
  }
  const auto [spins, spins_error] = mean_and_error(counts.spins, counts.spins_squared, n);
  const auto [table_spins, table_spins_error] = mean_and_error(counts.table_spins, counts.table_spins_squared, n);
  return record(
      Record::table_estimate,
      {{"table_limit", args.table_limit},
       {"scan_length", shown_scan_length(args.scan_length)},
       {"casino", args.casino.or_none()},
       {"outcomes", outcomes(percentages)},
       {"intervals", outcomes(intervals)},
       {"standard_errors", outcomes(errors)},
       {"expected_spins", spins},
       {"spins_standard_error", spins_error},
       {"expected_table_spins", table_spins},
       {"table_spins_standard_error", table_spins_error},
       {"runs", frame::Object::steal(PyLong_FromUnsignedLongLong(counts.runs))},
       {"seed", frame::Object::steal(PyLong_FromUnsignedLongLong(seed))},
       {"threads", static_cast<long long>(used)}});
}

frame::Object wilson_interval(const WilsonIntervalArguments& args) {
  const uint64_t successes = count(args.successes.get(), "successes", 0, kLargestCount);
  const uint64_t runs = count(args.runs.get(), "runs", 1, kLargestCount);
  // Tested here although the engine's function refuses it too: that one throws
  // std::invalid_argument, which this function does not catch. The message shows the caller's own
  // objects. With 0 of 10 the low end is exactly 0.0, with 10 of 10 the high end exactly 100.0.
  if (successes > runs) {
    frame::raise(PyExc_ValueError, kMoreSuccessesThanRuns, args.successes.get(), args.runs.get());
  }
  const estimate::Interval interval = estimate::wilson_interval(successes, runs);
  return frame::Object::steal(
      PyTuple_Pack(2, frame::real(interval.low * 100.0).get(), frame::real(interval.high * 100.0).get()));
}

}  // namespace brevant::odds
