// The estimate engine's run against the plain transcription over fixed spin sequences: the
// same outcome after the same number of spins, run after run, for integer and float amounts,
// with the per-level table bounded as given or far too low.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "estimate_reference_run.hpp"
#include "odds/estimate/run_plan.hpp"

namespace {

using brevant::odds::estimate::Inputs;
using brevant::odds::estimate::kHighestLevel;
using brevant::odds::estimate::RunPlan;
using brevant::odds::estimate::Stopped;
using estimate_test::FixedSpins;
using estimate_test::reference_run;
using estimate_test::Step;

// The four amounts without a level bound, so that the same amounts can be played under different
// bounds.
struct Amounts {
  double base_unit, initial_balance, goal, max_loss;
};

// The level bound the way a caller works it out: a spin at level L is played only while its
// stake, at least 2 * fibo(L) units, fits between the loss floor and the goal, and one more
// miss can follow the last spin played.
std::int64_t level_bound(const Amounts& a) {
  // The extra unit and the factor 1.001 leave slack for rounding. For 1, 1000, 100, 1000 the span
  // is 1101 * 1.001 = 1102.1; fibo(15) = 987 still fits and fibo(16) = 1597 does not, so the bound
  // is 16.
  const double span = (std::fabs(a.goal) + std::fabs(a.max_loss) + 1.0) * 1.001;
  std::int64_t level = 1;
  while (level < kHighestLevel && static_cast<double>(estimate_test::fibo(level)) * a.base_unit <= span) ++level;
  return level;
}

Inputs inputs_of(const Amounts& a, std::int64_t highest_level) {
  return {a.base_unit, a.initial_balance, a.goal, a.max_loss, highest_level};
}

// The transcription itself, on the worked examples of the rules (base unit 1).
struct WorkedExample {
  // In an example that plays spins, 0 for spins_played means the count is not checked, only the
  // state after the chosen step.
  const char* name;
  Amounts amounts;
  std::vector<int> spins;
  bool reached;
  std::size_t spins_played;
  std::size_t step;  // which spin's state to look at (0 = after the first)
  Step state;
};

const std::vector<int> kTwentyMisses(20, 0);

// Lets a run end by itself after the hits of interest, since FixedSpins throws when it runs out.
// From a balance of 1000 with a loss limit of 1000, ten misses cost 682 and the eleventh stake,
// 332, no longer fits in the remaining 318.
std::vector<int> then_misses(std::vector<int> spins) {
  spins.insert(spins.end(), kTwentyMisses.begin(), kTwentyMisses.end());
  return spins;
}

TEST(EstimateReferenceRun, FollowsTheWorkedExamples) {
  // The second lowering, traced: six misses cost 148, leaving 852 at level 7 with a stake of 70.
  // The corner hit gives 852 - 70 + 189 = 971, still below 1000, so the level drops to 6. There a
  // corner credits 117, and 971 - 70 + 117 = 1018 would pass 1000, so it drops once more to 5,
  // where the stake is 36.
  const WorkedExample examples[] = {
      {"goal 0: no spin", {1, 100, 0, 100}, {}, true, 0, 0, {}},
      {"first stake does not fit", {1, 100, 10, 5}, {}, false, 0, 0, {}},
      {"one miss, then the stake does not fit", {1, 100, 10, 6}, {0}, false, 1, 0, {94, 2, 12}},
      {"street hit reaches the goal", {1, 100, 6, 100}, {7}, true, 1, 0, {106, 1, 6}},
      {"corner hit recovers", {1, 100, 50, 100}, then_misses({0, 11}), false, 0, 1, {100, 1, 6}},
      {"corner hit short of the last balance", {1, 100, 50, 100}, then_misses({0, 0, 11}), false, 0, 2, {91, 2, 12}},
      {"second lowering", {1, 1000, 100, 1000}, then_misses({0, 0, 0, 0, 0, 0, 11}), false, 0, 6, {971, 5, 36}},
      {"hits down to level 1", {1, 1000, 100, 1000}, then_misses({0, 0, 0, 0, 7, 11, 11, 11, 11}), false, 0, 8,
       {999, 1, 6}},
  };
  for (const WorkedExample& example : examples) {
    SCOPED_TRACE(example.name);
    // With an empty list the first draw throws, so the two examples without spins also show that
    // none is drawn.
    FixedSpins spins(example.spins);
    std::vector<Step> trace;
    const Amounts& a = example.amounts;
    const auto end = reference_run(a.base_unit, a.initial_balance, a.goal, a.max_loss, spins, &trace);
    EXPECT_EQ(end.reached, example.reached);
    if (example.spins_played != 0 || example.spins.empty()) {
      EXPECT_EQ(end.spins, example.spins_played);
    }
    if (!example.spins.empty()) {
      ASSERT_GT(trace.size(), example.step);
      // Exact comparison works here because a base unit of 1 keeps these amounts whole.
      EXPECT_EQ(trace[example.step].balance, example.state.balance);
      EXPECT_EQ(trace[example.step].level, example.state.level);
      EXPECT_EQ(trace[example.step].bet_amount, example.state.bet_amount);
    }
  }
  // The balances after the hits of the last example, one by one.
  FixedSpins spins(then_misses({0, 0, 0, 0, 7, 11, 11, 11, 11}));
  std::vector<Step> trace;
  reference_run(1, 1000, 100, 1000, spins, &trace);
  const double after_hits[] = {962, 981, 990, 996, 999};
  const std::int64_t levels[] = {4, 3, 2, 1, 1};
  // Entries 0 to 3 of the trace are the misses, so the first hit is entry 4. The last hit ends at
  // 999, one short of 1000, and the level stays at 1 because it cannot go lower.
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(trace[4 + i].balance, after_hits[i]);
    EXPECT_EQ(trace[4 + i].level, levels[i]);
  }
}

// Spin sequences: a fair wheel, and one that misses 60 % of the time to reach high levels.
std::vector<int> spin_sequence(std::size_t length, double miss_share, std::uint64_t seed) {
  // The 17 numbers that lose and the 20 that win, streets first and then corners. The index ranges
  // of the distributions below must match these lengths.
  static constexpr int kUncovered[] = {0, 1, 2, 3, 4, 5, 6, 10, 13, 22, 25, 31, 32, 33, 34, 35, 36};
  static constexpr int kCovered[] = {7, 8, 9, 16, 17, 18, 19, 20, 21, 28, 29, 30, 11, 12, 14, 15, 23, 24, 26, 27};
  std::mt19937_64 generator(seed);
  std::uniform_int_distribution<int> any(0, 36), uncovered(0, 16), covered(0, 19);
  std::bernoulli_distribution miss(miss_share);
  std::vector<int> spins(length);
  // A negative miss_share selects the fair wheel, which misses 17 times in 37, about 46 %.
  for (int& n : spins) n = miss_share < 0 ? any(generator) : miss(generator) ? kUncovered[uncovered(generator)]
                                                                             : kCovered[covered(generator)];
  return spins;
}

struct Case {
  const char* name;
  Amounts amounts;
};

// Found by GoogleTest through the argument's namespace, so a failing parameter is printed by name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EstimateModel : public ::testing::TestWithParam<Case> {};

TEST_P(EstimateModel, PlaysTheTranscribedRunSpinForSpin) {
  const Amounts& a = GetParam().amounts;
  // No run starts with 60000 spins or fewer left, which keeps a long run from exhausting the
  // sequence.
  constexpr std::size_t kLength = 300000, kMargin = 60000, kMostRuns = 3000;
  const std::atomic<bool> stop{false};
  const struct {
    const char* name;
    double miss_share;
  } wheels[] = {{"fair wheel", -1}, {"60 % misses", 0.6}};
  for (const auto& wheel : wheels) {
    const std::vector<int> numbers = spin_sequence(kLength, wheel.miss_share, 20240601);
    // A bound of 1 is far too low for these runs, yet must change neither the outcome nor the
    // number of spins.
    for (const std::int64_t bound : {level_bound(a), std::int64_t{1}}) {
      SCOPED_TRACE(std::string(wheel.name) + ", level bound " + std::to_string(bound));
      const RunPlan plan(inputs_of(a, bound));
      FixedSpins engine_spins(numbers), reference_spins(numbers);
      std::size_t runs = 0;
      while (runs < kMostRuns && reference_spins.position() + kMargin < kLength) {
        const auto expected = reference_run(a.base_unit, a.initial_balance, a.goal, a.max_loss, reference_spins);
        const bool got = plan.play_one(engine_spins, stop);
        ASSERT_EQ(got, expected.reached) << "run " << runs;
        // Equal positions show that both used the same number of spins, and make the next run
        // start at the same spin for both. After a mismatch the later runs would no longer be
        // comparable, hence ASSERT.
        ASSERT_EQ(engine_spins.position(), reference_spins.position()) << "run " << runs;
        ++runs;
      }
      // Guards against a comparison that passes because hardly a run was played.
      EXPECT_GT(runs, 20u);
      RecordProperty(std::string(wheel.name) + " runs", static_cast<int>(runs));
    }
  }
}

// Small units test the rounding: at 0.0008 the first stake, 0.0048, rounds to nothing. At 1.5e-5 a
// corner credits 0.00459 at level 8, which rounds to zero, and 0.007425 at level 9, which becomes
// a cent. The case names become part of the test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Amounts, EstimateModel,
    ::testing::Values(Case{"units_1_1000_100_1000", {1, 1000, 100, 1000}},
                      Case{"half_unit", {0.5, 200, 20, 100}},
                      Case{"tenth_unit", {0.1, 50, 5, 30}},
                      Case{"two_and_a_half", {2.5, 1000, 250, 600}},
                      Case{"thirds_of_cents", {0.33, 100, 10, 50}},
                      Case{"credits_below_a_cent", {0.004, 10, 1, 5}},
                      Case{"first_stake_below_a_cent", {0.0008, 1, 0.2, 0.6}},
                      Case{"first_moving_level_9", {1.5e-5, 0.2, 0.05, 0.1}},
                      Case{"amounts_off_the_cent", {0.07, 100.005, 6.675, 20.125}},
                      Case{"large_amounts", {5, 10000, 2000, 9000}},
                      Case{"one_stake_of_room", {1, 100, 6, 6}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(EstimateModelLimits, ARunPastTheExactProgressionFailsInsteadOfReadingPastTheTable) {
  const RunPlan plan({1, 1e20, 1e20, 1e20, kHighestLevel});
  // Each miss raises the level by one, so 200 misses go far beyond level 72. The list must stay
  // that long, because FixedSpins throws the same exception type when it runs out.
  FixedSpins misses(std::vector<int>(200, 0));
  const std::atomic<bool> stop{false};
  EXPECT_THROW(plan.play_one(misses, stop), std::out_of_range);
}

TEST(EstimateModelLimits, ALongRunStopsOnceTheFlagIsSet) {
  // Goal and loss limit a billion units away: a run that would take far longer than a test.
  const Amounts a{1, 1e9, 1e9, 1e9};
  const RunPlan plan(inputs_of(a, level_bound(a)));
  // An endless source, so that the run cannot end by running out of spins.
  struct Wheel {
    std::mt19937_64 generator{7};
    int next() { return static_cast<int>(generator() % 37); }
  } wheel;
  // Set before the run starts, so the result does not depend on timing between threads.
  const std::atomic<bool> stop{true};
  EXPECT_THROW(plan.play_one(wheel, stop), Stopped);
}

struct BadInputs {
  const char* name;
  Inputs inputs;
  const char* message;
};

// Messages are compared in full, including how numbers are written. For 1e-5 the largest credit up
// to level 9 is 9 * 55 * 1e-5 = 0.00495, which rounds to zero, and nine misses in a row have a
// chance of (17/37)^9, about 1 in 1096.
TEST(EstimateModelLimits, RefusesInputsARunCannotBePlayedWith) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const BadInputs cases[] = {
      {"zero base unit", {0, 100, 10, 50, 10}, "base_unit must be positive, got 0.0"},
      {"negative base unit", {-1, 100, 10, 50, 10}, "base_unit must be positive, got -1.0"},
      {"NaN base unit", {nan, 100, 10, 50, 10}, "base_unit must be finite, got nan"},
      {"infinite base unit", {inf, 100, 10, 50, 10}, "base_unit must be finite, got inf"},
      {"no spin up to level 9 moves the balance", {1e-5, 100, 10, 50, 10},
       "base_unit 1e-05 is too small: up to level 9 no spin stakes or wins a cent, and a run gets past level 9 "
       "only through 9 misses in a row (a chance of 1 in 1096), so it would not end in practice"},
      {"infinite balance", {1, inf, 10, 50, 10}, "initial_balance must be finite, got inf"},
      {"NaN goal", {1, 100, nan, 50, 10}, "goal must be finite, got nan"},
      {"infinite loss", {1, 100, 10, -inf, 10}, "max_loss must be finite, got -inf"},
      {"level bound 0", {1, 100, 10, 50, 0}, "highest_level must be from 1 to 72"},
      {"level bound 73", {1, 100, 10, 50, 73}, "highest_level must be from 1 to 72"},
  };
  for (const BadInputs& bad : cases) {
    SCOPED_TRACE(bad.name);
    try {
      RunPlan plan(bad.inputs);
      // Reached only if the constructor accepted the inputs. An exception of another type is not
      // caught here and fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), bad.message);
    }
  }
}

}  // namespace
