// The Wilson score interval against published and independently computed values, and at
// its edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "odds/estimate/engine.hpp"

namespace {

namespace estimate = brevant::odds::estimate;

// The expected bounds carry five decimals, hence the tolerance of 1e-5 in the comparison.
struct Case {
  std::uint64_t successes, runs;
  double low, high;
};

TEST(EstimateInterval, Wilson95) {
  // When every run succeeds the lower bound is n / (n + z^2): with z^2 about 3.8415, 1 of 1 gives
  // 1 / 4.8415 = 0.20655.
  const Case cases[] = {
      {0, 10, 0.0, 0.27753},         // z^2 / (n + z^2) at the top
      {5, 10, 0.23659, 0.76341},
      {10, 10, 0.72247, 1.0},
      {1, 1, 0.20655, 1.0},
      {81, 263, 0.25529, 0.36621},
      {500000, 1000000, 0.49902, 0.50098},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.successes) + " of " + std::to_string(c.runs));
    const auto interval = estimate::wilson_interval(c.successes, c.runs);
    EXPECT_NEAR(interval.low, c.low, 1e-5);
    EXPECT_NEAR(interval.high, c.high, 1e-5);
  }
}

TEST(EstimateInterval, Edges) {
  // Compared exactly, because a tolerance would let through a bound that rounding leaves just off
  // 0 or 1.
  EXPECT_EQ(estimate::wilson_interval(0, 1000).low, 0.0);
  EXPECT_EQ(estimate::wilson_interval(1000, 1000).high, 1.0);
  const auto none = estimate::wilson_interval(0, 0);
  EXPECT_EQ(none.low, 0.0);
  EXPECT_EQ(none.high, 1.0);
  EXPECT_THROW(estimate::wilson_interval(11, 10), std::invalid_argument);
  // Symmetric around one half.
  const auto a = estimate::wilson_interval(3, 17), b = estimate::wilson_interval(14, 17);
  // 14 of 17 is 3 of 17 with hits and misses swapped, so low and high trade places.
  EXPECT_NEAR(a.low, 1 - b.high, 1e-15);
  EXPECT_NEAR(a.high, 1 - b.low, 1e-15);
}

}  // namespace
