// The native engines spell the values in their refusals as the runtime's repr() does:
// positional notation from 1e-4 up to 1e16, scientific notation outside, the shortest
// digits that read back as the same double. The expected texts are repr()'s own.
#include <gtest/gtest.h>

#include <limits>

#include "core/scheme/playable.hpp"

namespace {

using brevant::scheme::spelled;

TEST(Spelled, AsTheRuntimesRepr) {
  const struct {
    double value;
    const char* repr;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-1.5, "-1.5"},
      {100.0, "100.0"},
      {12345.678, "12345.678"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.0008, "0.0008"},
      {0.0001, "0.0001"},
      {2.5e-5, "2.5e-05"},
      {1e-06, "1e-06"},
      {1e-300, "1e-300"},
      {5e-324, "5e-324"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {-1e22, "-1e+22"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(spelled(c.value), c.repr);
}

}  // namespace
