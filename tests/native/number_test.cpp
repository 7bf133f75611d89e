// The native number model's promotion, division, comparison and rounding rules, with the
// runtime's answers (printed by /work/main/.venv/bin/python 3.12.1) as expectations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "strategy/simulation/native/number.hpp"

namespace {

using brevant::native::fits_exactly;
using brevant::native::kExactIntLimit;
using brevant::native::Number;

Number I(std::int64_t v) { return Number::integer(v); }
Number F(double v) { return Number::real(v); }

// The got field is computed while the table is built, so an operation that throws ends the test
// before a single row is compared.
struct Case {
  const char* python;
  Number got;
  Number expected;
};

TEST(Number, PromotesLikeTheRuntime) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Inexact quotients show the spacing of doubles: (2**53 - 1) / 3 is 3002399751580330.33...,
  // where neighbouring doubles lie 0.5 apart, so the result ends in .5.
  const Case cases[] = {
      {"2 + 3", I(2) + I(3), I(5)},
      {"2 - 3", I(2) - I(3), I(-1)},
      {"4 * 6", I(4) * I(6), I(24)},
      {"2**53 - 1 + 1", I(kExactIntLimit - 1) + I(1), I(kExactIntLimit)},
      {"7 * 0.1", I(7) * F(0.1), F(0.7000000000000001)},
      {"3 * 1.1", I(3) * F(1.1), F(3.3000000000000003)},
      {"6 * 0.35", 6 * F(0.35), F(2.0999999999999996)},
      {"(9 * 13) * 0.35", (9 * I(13)) * F(0.35), F(40.949999999999996)},
      {"0.1 + 0.2", F(0.1) + F(0.2), F(0.30000000000000004)},
      {"1 + 0.0", I(1) + F(0.0), F(1.0)},
      {"0 - 0.0", I(0) - F(0.0), F(0.0)},
      {"0 * -1.0", I(0) * F(-1.0), F(-0.0)},
      {"-0.0 + 0", F(-0.0) + 0, F(0.0)},
      {"0 * inf", I(0) * F(INFINITY), F(nan)},
      {"-(3)", -I(3), I(-3)},
      {"-(0.0)", -F(0.0), F(-0.0)},
      {"10 / 4", I(10) / I(4), F(2.5)},
      {"4 / 2", I(4) / I(2), F(2.0)},
      {"-7 / 2", I(-7) / 2, F(-3.5)},
      {"1 / 3", I(1) / I(3), F(0.3333333333333333)},
      {"537 * 100 / 1000", I(537) * 100 / 1000, F(53.7)},
      {"(2**53 - 1) / 3", I(kExactIntLimit - 1) / I(3), F(3002399751580330.5)},
      {"2**53 / 7", I(kExactIntLimit) / 7, F(1286742750677284.5)},
      {"1.5 / 3", F(1.5) / 3, F(0.5)},
  };
  for (const Case& c : cases) {
    // Using == here would accept 2 for 2.0 and 0.0 for -0.0, and would fail the 0 * inf row, since
    // NaN equals nothing.
    EXPECT_TRUE(identical(c.got, c.expected))
        << c.python << ": got " << (c.got.is_int() ? "int " : "float ") << c.got.as_double();
  }
}

TEST(Number, DivisionByZeroIsRefused) {
  EXPECT_THROW(I(1) / I(0), std::domain_error);
  // Negative zero compares equal to zero, so it is refused as a divisor too, where plain IEEE
  // division would give negative infinity.
  EXPECT_THROW(F(1.0) / F(-0.0), std::domain_error);
  EXPECT_THROW(I(1) / F(0.0), std::domain_error);
}

TEST(Number, ComparesIntWithFloatExactlyWithinTheBound) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double two53 = 0x1p53;
  // Python: 2**53 == 2.0**53, 2**53 - 1 < 2.0**53, 2**52 - 1 < 2.0**52 - 0.5 < 2**52
  EXPECT_TRUE(I(kExactIntLimit) == F(two53));
  EXPECT_TRUE(I(kExactIntLimit - 1) < F(two53));
  EXPECT_TRUE(I(kExactIntLimit - 1) != F(two53));
  EXPECT_TRUE(I(kExactIntLimit - 1) == F(two53 - 1));
  // The float is 2^52 - 0.5, which a double still holds. Truncating it to an integer would give
  // 2^52 - 1 and make the two sides wrongly equal.
  EXPECT_TRUE(I((1LL << 52) - 1) < F(0x1p52 - 0.5));
  EXPECT_TRUE(I(1LL << 52) > F(0x1p52 - 0.5));
  EXPECT_TRUE(I(1LL << 52) >= F(0x1p52));
  EXPECT_TRUE(F(0x1p52) <= I(1LL << 52));
  EXPECT_FALSE(I(3) < F(3.0));
  EXPECT_TRUE(I(3) <= F(3.0));
  EXPECT_TRUE(I(-3) < F(-2.5));
  EXPECT_TRUE(F(-0.0) == I(0));
  EXPECT_TRUE(F(2.0) == 2);
  EXPECT_TRUE(100 > F(99.99));

  // Int with int never goes through doubles: these differ by one beyond 2^53.
  EXPECT_TRUE(I(kExactIntLimit + 1) != I(kExactIntLimit));
  // As doubles both sides would be 2^53, because 2^53 + 1 rounds down to it, and this would be
  // false.
  EXPECT_TRUE(I(kExactIntLimit) < I(kExactIntLimit + 1));

  // NaN is unordered, so only != holds, even against itself. An operator such as >= therefore
  // cannot be written as the negation of <.
  for (Number other : {I(0), F(0.0), F(nan), F(INFINITY)}) {
    const Number n = F(nan);
    EXPECT_FALSE(n == other);
    EXPECT_TRUE(n != other);
    EXPECT_FALSE(n < other);
    EXPECT_FALSE(n <= other);
    EXPECT_FALSE(n > other);
    EXPECT_FALSE(n >= other);
    // With NaN on the right, an int or float left operand must give the same answers.
    EXPECT_FALSE(other < n);
    EXPECT_FALSE(other >= n);
  }
  EXPECT_TRUE(I(std::numeric_limits<std::int32_t>::max()) < F(INFINITY));
}

// The bound is inclusive and symmetric around zero.
TEST(Number, TheBoundIsWhereIntsStopConvertingExactly) {
  EXPECT_TRUE(fits_exactly(kExactIntLimit));
  EXPECT_TRUE(fits_exactly(-kExactIntLimit));
  EXPECT_FALSE(fits_exactly(kExactIntLimit + 1));
  EXPECT_FALSE(fits_exactly(-kExactIntLimit - 1));
  // Just past the bound the conversion rounds: 2**53 + 1 == 2.0**53 is False in Python, but
  // the two would compare equal as doubles.
  EXPECT_EQ(static_cast<double>(kExactIntLimit + 1), 0x1p53);
  EXPECT_TRUE(fits_exactly(0x1p53));
  // For a double the test is about magnitude, not wholeness: a fraction passes, while 2^54 is
  // refused although a double holds it exactly.
  EXPECT_TRUE(fits_exactly(-123.45));
  EXPECT_FALSE(fits_exactly(0x1p53 * 2));
  // Comparisons with NaN are false, so a check that only rejects values beyond the bound would let
  // it through.
  EXPECT_FALSE(fits_exactly(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(fits_exactly(-INFINITY));
}

TEST(Number, RoundingToCentsLeavesIntsAlone) {
  // round(2.675, 2) == 2.67 and round(-0.001, 2) is -0.0, but an int stays the int it is.
  EXPECT_TRUE(identical(round_cents(I(kExactIntLimit - 1)), I(kExactIntLimit - 1)));
  EXPECT_TRUE(identical(round_cents(I(-7)), I(-7)));
  // The double nearest 2.675 lies slightly below it, so this is no tie and rounds down.
  EXPECT_TRUE(identical(round_cents(F(2.675)), F(2.67)));
  EXPECT_TRUE(identical(round_cents(F(-0.001)), F(-0.0)));
  EXPECT_TRUE(identical(round_cents(F(6.0)), F(6.0)));
}

TEST(Number, IdenticalTellsKindsAndZerosApart) {
  EXPECT_FALSE(identical(I(1), F(1.0)));
  EXPECT_FALSE(identical(F(0.0), F(-0.0)));
  // The NaNs differ in sign, so comparing bits would not do; the tables above rely on NaN matching
  // NaN.
  EXPECT_TRUE(identical(F(std::nan("")), F(-std::nan(""))));
  EXPECT_TRUE(I(1) == F(1.0));  // while the runtime's == says equal
}

}  // namespace
