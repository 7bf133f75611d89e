// The betting scheme's amounts at every level a run can reach, for one base unit, on
// doubles rounded by the native cents rounding: worked out once by the scheme's formulas
// so that a native run looks them up instead of recomputing them at every spin.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "strategy/simulation/fibo_value.hpp"
#include "strategy/simulation/native/cents.hpp"
#include "strategy/simulation/scheme.hpp"

namespace brevant::simulation {

// What the scheme's formulas need of a native model: doubles and the native rounding.
struct NativeArithmetic {
  using Amount = double;
  static double round2(double x) noexcept { return native::round_cents(x); }
  static double fibo(int64_t level) noexcept { return static_cast<double>(fibo_value(level)); }
};

class LevelAmounts {
 public:
  // Levels 1 to highest_level, which is at most kLargestExactLevel.
  LevelAmounts(double base_unit, int64_t highest_level) : highest_level_(highest_level) {
    if (highest_level < 1 || highest_level > kLargestExactLevel) {
      throw std::invalid_argument("level table bound outside 1..91");
    }
    NativeArithmetic m;
    for (int64_t level = 1; level <= highest_level_; ++level) {
      const auto i = static_cast<std::size_t>(level);
      stakes_[i] = scheme::total_stake(m, level, base_unit);
      street_credits_[i] = scheme::street_credit(m, level, base_unit);
      corner_credits_[i] = scheme::corner_credit(m, level, base_unit);
      corner_credits_in_cents_[i] = scheme::corner_credit_in_cents(m, level, base_unit);
    }
  }

  int64_t highest_level() const noexcept { return highest_level_; }
  bool known(int64_t level) const noexcept { return level >= 1 && level <= highest_level_; }

  // For known levels only.
  double total_stake(int64_t level) const noexcept { return stakes_[static_cast<std::size_t>(level)]; }
  double street_credit(int64_t level) const noexcept { return street_credits_[static_cast<std::size_t>(level)]; }
  double corner_credit(int64_t level) const noexcept { return corner_credits_[static_cast<std::size_t>(level)]; }
  double corner_credit_in_cents(int64_t level) const noexcept {
    return corner_credits_in_cents_[static_cast<std::size_t>(level)];
  }

 private:
  static constexpr std::size_t kLevels = kLargestExactLevel + 1;
  int64_t highest_level_;
  std::array<double, kLevels> stakes_{}, street_credits_{}, corner_credits_{}, corner_credits_in_cents_{};
};

}  // namespace brevant::simulation
