// The corner multipliers 1, 2, 3, 5, 8, ... of the scheme as 64-bit values, free of the runtime,
// for the native models and the native tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace brevant::scheme {

// The largest level whose progression value fits a signed 64-bit integer.
inline constexpr int kLargestExactLevel = 91;

inline constexpr std::array<int64_t, kLargestExactLevel + 1> kFibo = [] {
  std::array<int64_t, kLargestExactLevel + 1> table{};
  table[0] = 1;
  table[1] = 1;
  table[2] = 2;
  for (int n = 3; n <= kLargestExactLevel; ++n) table[n] = table[n - 1] + table[n - 2];
  return table;
}();

// fibo(level) for 1 <= level <= kLargestExactLevel, 1 for lower levels.
constexpr int64_t fibo_value(int64_t level) { return level <= 1 ? 1 : kFibo[static_cast<std::size_t>(level)]; }

}  // namespace brevant::scheme
