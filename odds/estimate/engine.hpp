// The native Monte Carlo estimate of the goal probability: many runs of the simulator's run,
// spread over worker threads, with generators of its own (never the runtime's shared one).
// Pure C++ without the runtime's headers, so the caller can release the interpreter for the
// whole job.
//
// Determinism: the runs are split into blocks of kRunsPerBlock (the last one shorter); block
// b plays its runs one after another from xoshiro256++ seeded by SplitMix64 from (seed, b)
// (see generator.hpp). Workers take blocks in any order and the successes are summed, so the
// answer for a given (inputs, runs, seed) is the same whatever the number of threads.
//
// Use from the runtime:
//   estimate::Job job(inputs, runs, seed, threads);   // workers start here
//   while (!job.wait_for(std::chrono::milliseconds(50))) { /* with the interpreter: check
//     for Ctrl+C; on an interrupt job.cancel(), then job.wait_for(...) until true */ }
//   estimate::Counts counts = job.result();             // or the error of a worker
//   estimate::Interval interval = estimate::wilson_interval(counts.successes, counts.runs);
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "odds/estimate/block_pool.hpp"
#include "odds/estimate/run_plan.hpp"

namespace brevant::odds::estimate {

// Part of what a seed means: changing it changes every estimate made from a given seed.
inline constexpr std::uint64_t kRunsPerBlock = 256;
// More threads than this are refused: far more than any machine has cores.
inline constexpr unsigned kMaxThreads = 1024;

// The processors this process may run on (at least 1): the number of threads for "all cores".
unsigned available_threads() noexcept;

// A seed for callers that have none: from the system's entropy source and the clock.
std::uint64_t fresh_seed();

// One estimate under way. Members are called from one thread, except cancel(), which any
// thread may call. The destructor cancels and joins the workers, so a Job may be dropped at
// any time.
class Job {
 public:
  // Checks the inputs and the thread count (std::invalid_argument naming the fault, before
  // any thread starts) and starts the workers. threads: 0 for available_threads(), else at
  // most kMaxThreads; fewer are started when there are fewer blocks than threads (see
  // threads()). runs may be 0 (a result of 0 of 0).
  Job(const Inputs& inputs, std::uint64_t runs, std::uint64_t seed, unsigned threads);
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // Waits up to `timeout`; true once every worker has finished (done, failed or cancelled).
  bool wait_for(std::chrono::nanoseconds timeout) { return pool_.wait_for(timeout); }
  // The workers stop within a few thousand spins each (microseconds).
  void cancel() noexcept { pool_.cancel(); }
  // Waits for the end, then: the counts; or the first exception a worker threw; or
  // Cancelled when cancel() stopped the job before its last block.
  Counts result() { return pool_.result(); }

  unsigned threads() const noexcept { return pool_.threads(); }
  std::uint64_t seed() const noexcept { return seed_; }
  // Runs finished so far, for progress displays; runs in whole blocks.
  std::uint64_t runs_done() const noexcept { return pool_.runs_done(); }

 private:
  RunPlan plan_;
  std::uint64_t seed_;
  BlockPool pool_;  // last: its workers are joined before the plan goes
};

// A whole estimate on the calling thread's behalf: starts a Job and waits for its result.
Counts estimate(const Inputs& inputs, std::uint64_t runs, std::uint64_t seed, unsigned threads);

// An estimate of the live driver's runs at a table, used as a Job is. The blocks are those of a
// Job with the same seed, each block's counts kept apart and summed in block order, so that the
// sums of spins too are the same whatever the number of threads.
class TableJob {
 public:
  TableJob(const Inputs& inputs, const TablePlay& table, std::uint64_t runs, std::uint64_t seed, unsigned threads);
  TableJob(const TableJob&) = delete;
  TableJob& operator=(const TableJob&) = delete;

  bool wait_for(std::chrono::nanoseconds timeout) { return pool_.wait_for(timeout); }
  void cancel() noexcept { pool_.cancel(); }
  // Waits for the end, then the counts; or what a worker threw, or Cancelled.
  TableCounts result();
  unsigned threads() const noexcept { return pool_.threads(); }

 private:
  RunPlan plan_;
  TablePlay table_;
  std::uint64_t seed_;
  std::vector<TableCounts> blocks_;  // by block, each written by the one worker that plays it
  BlockPool pool_;                   // last: its workers are joined before the rest goes
};

// The 95 % Wilson score interval of a success rate, as fractions 0 <= low <= high <= 1.
// The interval of 0 runs is the whole [0, 1]; successes above runs: std::invalid_argument.
struct Interval {
  double low, high;
};
inline constexpr double kWilsonZ = 1.959963984540054;  // the two-sided 95 % normal quantile
Interval wilson_interval(std::uint64_t successes, std::uint64_t runs);

}  // namespace brevant::odds::estimate
