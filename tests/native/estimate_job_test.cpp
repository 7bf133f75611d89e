// The estimate job: every run of the fixed partition played exactly once, the same answer
// for any number of threads and equal to the transcription played block by block from the
// same generators, a closed-form probability, cancellation, and errors from the workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "estimate_reference_run.hpp"
#include "odds/estimate/engine.hpp"
#include "odds/estimate/generator.hpp"

namespace {

namespace estimate = brevant::odds::estimate;
using estimate::BlockPool;
using estimate::Counts;
using estimate::Inputs;
using estimate::Job;
using estimate::kRunsPerBlock;

constexpr unsigned kThreadCounts[] = {1, 2, 3, 8};

TEST(EstimateBlockPool, PlaysEveryBlockOnceWhateverTheThreads) {
  for (const std::uint64_t runs : {0ull, 1ull, 9ull, 10ull, 11ull, 1000ull}) {
    for (const unsigned threads : kThreadCounts) {
      SCOPED_TRACE(std::to_string(runs) + " runs, " + std::to_string(threads) + " threads");
      std::mutex mutex;
      std::vector<std::uint64_t> seen_first, seen_runs;
      BlockPool pool(runs, 10, threads,
                     [&](std::uint64_t block, std::uint64_t first_run, std::uint64_t block_runs,
                         const std::atomic<bool>&) {
                       std::lock_guard lock(mutex);
                       if (seen_first.size() <= block) seen_first.resize(block + 1, ~0ull), seen_runs.resize(block + 1);
                       EXPECT_EQ(seen_first[block], ~0ull) << "block " << block << " played twice";
                       seen_first[block] = first_run;
                       seen_runs[block] = block_runs;
                       return block_runs / 2;
                     });
      const Counts counts = pool.result();
      EXPECT_LE(pool.threads(), std::max<std::uint64_t>(1, pool.blocks()));
      EXPECT_EQ(counts.runs, runs);
      std::uint64_t expected_successes = 0;
      ASSERT_EQ(seen_first.size(), pool.blocks());
      for (std::uint64_t b = 0; b < seen_first.size(); ++b) {
        EXPECT_EQ(seen_first[b], 10 * b);
        EXPECT_EQ(seen_runs[b], std::min<std::uint64_t>(10, runs - 10 * b));
        expected_successes += seen_runs[b] / 2;
      }
      EXPECT_EQ(counts.successes, expected_successes);
    }
  }
}

TEST(EstimateBlockPool, AWorkersErrorReachesTheCallerAndStopsTheOthers) {
  std::atomic<std::uint64_t> played{0};
  BlockPool pool(1'000'000, 1, 3, [&](std::uint64_t block, std::uint64_t, std::uint64_t, const std::atomic<bool>& stop) {
    if (block == 50) throw std::runtime_error("block 50 failed");
    // A slow block that notices the stop like a run does.
    for (int i = 0; i < 100; ++i) {
      if (stop.load()) throw estimate::Stopped{};
      std::this_thread::sleep_for(std::chrono::microseconds(10));
    }
    ++played;
    return std::uint64_t{0};
  });
  try {
    pool.result();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "block 50 failed");
  }
  EXPECT_LT(played.load(), 1000u);  // the other workers stopped soon after
}

// A long-running job: a billion units of goal and loss limit make runs far longer than a test.
const Inputs kEndless{1, 1e9, 1e9, 1e9, 45};

TEST(EstimateJob, CancelStopsWorkersInTheMiddleOfARun) {
  Job job(kEndless, 1'000'000, 1, 2);
  EXPECT_FALSE(job.wait_for(std::chrono::milliseconds(20)));
  const auto cancelled_at = std::chrono::steady_clock::now();
  job.cancel();
  // A generous bound: the workers look at the flag every few microseconds, but the machine
  // may be busy.
  EXPECT_TRUE(job.wait_for(std::chrono::seconds(5)));
  const auto stopped_after = std::chrono::steady_clock::now() - cancelled_at;
  EXPECT_LT(stopped_after, std::chrono::seconds(5));
  EXPECT_EQ(job.runs_done(), 0u);
  EXPECT_THROW(job.result(), estimate::Cancelled);
}

TEST(EstimateJob, CanBeDroppedWhileRunning) {
  const auto started = std::chrono::steady_clock::now();
  { Job job(kEndless, 1'000'000, 1, 2); }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

struct Case {
  const char* name;
  Inputs inputs;
  std::uint64_t runs;
};

const Case kCases[] = {
    {"units_1_1000_100_1000", {1, 1000, 100, 1000, 16}, 20 * kRunsPerBlock + 37},
    {"half_unit", {0.5, 200, 20, 100, 12}, 9 * kRunsPerBlock + 1},
    {"amounts_off_the_cent", {0.07, 100.005, 6.675, 20.125, 14}, 7 * kRunsPerBlock},
    {"one_block", {2.5, 1000, 250, 600, 14}, 100},
};

TEST(EstimateJob, TheAnswerForASeedDoesNotDependOnTheThreads) {
  for (const Case& c : kCases) {
    for (const std::uint64_t seed : {0ull, 20240601ull}) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      // The transcription, block after block, from the blocks' generators.
      std::uint64_t expected = 0;
      const auto& a = c.inputs;
      for (std::uint64_t first = 0, block = 0; first < c.runs; first += kRunsPerBlock, ++block) {
        estimate::Wheel wheel(estimate::block_generator(seed, block));
        for (std::uint64_t i = first; i < std::min(c.runs, first + kRunsPerBlock); ++i) {
          expected += estimate_test::reference_run(a.base_unit, a.initial_balance, a.goal, a.max_loss, wheel).reached;
        }
      }
      for (const unsigned threads : kThreadCounts) {
        Job job(c.inputs, c.runs, seed, threads);
        const Counts counts = job.result();
        EXPECT_EQ(counts.runs, c.runs) << threads << " threads";
        EXPECT_EQ(counts.successes, expected) << threads << " threads";
        EXPECT_EQ(job.runs_done(), c.runs);
      }
      EXPECT_NE(expected, 0u);
      EXPECT_NE(expected, c.runs);
    }
  }
}

TEST(EstimateJob, DifferentSeedsGiveDifferentRuns) {
  const Inputs& inputs = kCases[0].inputs;
  const auto runs = 50 * kRunsPerBlock;
  const Counts a = estimate::estimate(inputs, runs, 1, 2);
  const Counts b = estimate::estimate(inputs, runs, 2, 2);
  EXPECT_NE(a.successes, b.successes);
}

TEST(EstimateJob, MatchesAClosedFormProbability) {
  // Balance 100, goal 6, loss limit 6, base unit 1: a street hit at once wins; a corner hit
  // (103) leaves one more spin at level 1, which wins on any hit; every miss ends the run.
  // P = 12/37 + 8/37 * 20/37 = 604/1369.
  const double p = 604.0 / 1369.0;
  const std::uint64_t runs = 2'000'000;
  const Counts counts = estimate::estimate({1, 100, 6, 6, 3}, runs, 99, 0);
  const double rate = static_cast<double>(counts.successes) / runs;
  const double standard_error = std::sqrt(p * (1 - p) / runs);
  EXPECT_NEAR(rate, p, 4 * standard_error);
}

TEST(EstimateJob, TrivialCases) {
  EXPECT_EQ(estimate::estimate({1, 100, 0, 100, 5}, 1000, 3, 2).successes, 1000u);   // goal reached at the start
  EXPECT_EQ(estimate::estimate({1, 100, 10, 5.99, 5}, 1000, 3, 2).successes, 0u);   // no stake fits
  const Counts none = estimate::estimate({1, 100, 10, 50, 5}, 0, 3, 2);
  EXPECT_EQ(none.runs, 0u);
  EXPECT_EQ(none.successes, 0u);
}

TEST(EstimateJob, ThreadCounts) {
  EXPECT_THROW(Job(kCases[0].inputs, 1000, 1, estimate::kMaxThreads + 1), std::invalid_argument);
  Job all(kCases[0].inputs, 100 * kRunsPerBlock, 1, 0);
  EXPECT_EQ(all.threads(), std::min(estimate::available_threads(), 100u));
  Job few_blocks(kCases[0].inputs, 2 * kRunsPerBlock, 1, 8);
  EXPECT_EQ(few_blocks.threads(), 2u);
  EXPECT_EQ(all.result().runs, 100 * kRunsPerBlock);
}

TEST(EstimateSeeds, FreshSeedsDiffer) {
  EXPECT_NE(estimate::fresh_seed(), estimate::fresh_seed());
}

}  // namespace
