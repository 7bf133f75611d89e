// The fast cents rounding against the reference over tens of millions of doubles, and both
// against values the runtime's round(x, 2) gives.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/native/cents.hpp"

namespace {

using brevant::native::round_cents;
using brevant::native::round_cents_reference;

bool same_double(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Collects disagreements between the fast path and the reference without a gtest assertion per
// value (tens of millions of them), and reports the first few.
class Agreement {
 public:
  void check(double x) {
    ++checked_;
    const double fast = round_cents(x), reference = round_cents_reference(x);
    if (!same_double(fast, reference)) {
      if (mismatches_.size() < 10) {
        char line[160];
        std::snprintf(line, sizeof line, "x=%a (%.17g): fast %.17g, reference %.17g", x, x, fast, reference);
        mismatches_.push_back(line);
      }
      ++failed_;
    }
  }
  // x, -x and their neighbours up to three ulps away on either side.
  void check_around(double x) {
    double below = x, above = x;
    check(x);
    check(-x);
    for (int i = 0; i < 3; ++i) {
      below = std::nextafter(below, -INFINITY);
      above = std::nextafter(above, INFINITY);
      check(below);
      check(above);
      check(-below);
      check(-above);
    }
  }
  ::testing::AssertionResult result() const {
    if (failed_ == 0) return ::testing::AssertionSuccess() << checked_ << " values agree";
    auto failure = ::testing::AssertionFailure() << failed_ << " of " << checked_ << " values disagree:";
    for (const auto& line : mismatches_) failure << "\n  " << line;
    return failure;
  }

 private:
  std::uint64_t checked_ = 0, failed_ = 0;
  std::vector<std::string> mismatches_;
};

TEST(RoundCents, AgreesWithReferenceOnRandomBitPatterns) {
  // Magnitudes from 2^-12 to 2^54: tiny results, the fast range, the fallback range and the
  // integral range, each exponent equally likely, random mantissa and sign.
  std::mt19937_64 bits(20240601);
  std::uniform_int_distribution<std::uint64_t> exponent(1023 - 12, 1023 + 54);
  Agreement agreement;
  for (int i = 0; i < 8'000'000; ++i) {
    const std::uint64_t word = bits();
    const std::uint64_t pattern = (word & 0x800f'ffff'ffff'ffffULL) | (exponent(bits) << 52);
    agreement.check(std::bit_cast<double>(pattern));
  }
  EXPECT_TRUE(agreement.result());
}

TEST(RoundCents, AgreesWithReferenceAroundThousandthsAndHalfCents) {
  // Decimals with a third digit, and half cents (k / 200 for odd k), are where multiplying by 100
  // and rounding goes wrong: the product lands on or next to a half.
  Agreement agreement;
  for (int k = 0; k < 1'000'000; ++k) {
    agreement.check_around(k / 1000.0);
    agreement.check_around(k / 200.0);
  }
  EXPECT_TRUE(agreement.result());
}

TEST(RoundCents, AgreesWithReferenceAroundHalfCentsAtEveryMagnitude) {
  std::mt19937_64 bits(7);
  std::uniform_real_distribution<double> log2_magnitude(-8.0, 46.0);  // up to past the fast bound
  Agreement agreement;
  for (int i = 0; i < 1'000'000; ++i) {
    const double k = std::floor(std::exp2(log2_magnitude(bits)) * 200.0);
    agreement.check_around(k / 200.0);
    agreement.check_around((k + 0.5) / 100.0);  // a half cent when k + 0.5 is exact
  }
  EXPECT_TRUE(agreement.result());
}

TEST(RoundCents, AgreesWithReferenceOnExactBinaryTies) {
  // (2j + 1) / 8 is a double whose exact value ends in a half cent: the tie goes to the even cent.
  Agreement agreement;
  for (std::int64_t j = 0; j < 1'000'000; ++j) agreement.check_around((2 * j + 1) / 8.0);
  std::mt19937_64 bits(11);
  for (int i = 0; i < 200'000; ++i) {
    const auto whole = static_cast<double>(bits() >> (64 - 1 - (i % 50)));  // up to 2^50
    agreement.check_around(whole + 0.125);
    agreement.check_around(whole + 0.375);
  }
  EXPECT_TRUE(agreement.result());
}

TEST(RoundCents, AgreesWithReferenceAtTheEdges) {
  const double edges[] = {0.0,
                          std::numeric_limits<double>::denorm_min(),
                          DBL_MIN,
                          0.001,
                          0.0025,
                          0.004,
                          0.005,
                          0x1p44,
                          0x1p45,
                          0x1p51,
                          0x1p52,
                          0x1p53,
                          1e300,
                          DBL_MAX};
  Agreement agreement;
  for (double edge : edges) agreement.check_around(edge);
  EXPECT_TRUE(agreement.result());
}

struct Known {
  double x;
  double rounded;  // round(x, 2) in CPython 3.12
};

// Each `rounded` was printed by /work/main/.venv/bin/python (3.12.1) as repr(round(x, 2)).
const Known kKnown[] = {
    {2.675, 2.67},   {0.125, 0.12},  {0.375, 0.38},  {1.005, 1.0},           {0.005, 0.01},
    {0.015, 0.01},   {0.025, 0.03},  {0.035, 0.04},  {0.045, 0.04},          {0.285, 0.28},
    {1.115, 1.11},   {0.105, 0.1},   {10.005, 10.01}, {100.125, 100.12},     {8.125, 8.12},
    {1234567.125, 1234567.12},       {17592186044416.125, 17592186044416.12}, {-2.675, -2.67},
    {-0.005, -0.01}, {5e-324, 0.0},  {1e300, 1e300}, {4503599627370496.0, 4503599627370496.0},
};

TEST(RoundCents, BothPathsGiveTheRuntimesValues) {
  for (const Known& known : kKnown) {
    EXPECT_TRUE(same_double(round_cents(known.x), known.rounded)) << "x=" << known.x;
    EXPECT_TRUE(same_double(round_cents_reference(known.x), known.rounded)) << "x=" << known.x;
  }
}

TEST(RoundCents, KeepsTheSignOfZeroAndPassesNonFiniteThrough) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // round(-0.001, 2) and round(-0.0, 2) are -0.0; round(0.004, 2) is 0.0.
  for (double x : {-0.001, -0.0, -0.004, -5e-324}) {
    EXPECT_TRUE(same_double(round_cents(x), -0.0)) << x;
    EXPECT_TRUE(same_double(round_cents_reference(x), -0.0)) << x;
  }
  for (double x : {0.0, 0.004, 5e-324}) {
    EXPECT_TRUE(same_double(round_cents(x), 0.0)) << x;
    EXPECT_TRUE(same_double(round_cents_reference(x), 0.0)) << x;
  }
  for (double x : {inf, -inf, nan, -nan}) {
    EXPECT_TRUE(same_double(round_cents(x), x));
    EXPECT_TRUE(same_double(round_cents_reference(x), x));
  }
}

}  // namespace
