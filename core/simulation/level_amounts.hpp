// The betting scheme's amounts at every level a run can reach, for one base unit, on
// doubles rounded by the native cents rounding: worked out once by the scheme's formulas
// so that a native run looks them up instead of recomputing them at every spin. And the
// highest level such a table may hold, derived from those same formulas.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "core/native/cents.hpp"
#include "core/scheme/amounts.hpp"
#include "core/scheme/fibo_value.hpp"

namespace brevant::simulation {

// What the scheme's formulas need of a native model: doubles and the native rounding.
struct NativeArithmetic {
  using Amount = double;
  static double round2(double x) noexcept { return native::round_cents(x); }
  static double fibo(int64_t level) noexcept { return static_cast<double>(scheme::fibo_value(level)); }
};

// The formulas on exact integers, where rounding to cents changes nothing: what they make
// of a base unit of 1 is the multiple of the base unit each amount is.
struct ExactMultiples {
  using Amount = int64_t;
  static constexpr int64_t round2(int64_t x) noexcept { return x; }
  static constexpr int64_t fibo(int64_t level) noexcept { return scheme::fibo_value(level); }
};

// The largest multiple of the base unit that any amount of the scheme (a stake or a credit)
// reaches at the levels up to `highest`.
constexpr int64_t largest_multiple(int64_t highest) {
  ExactMultiples m;
  int64_t largest = 0;
  for (int64_t level = 1; level <= highest; ++level) {
    largest = std::max({largest, scheme::total_stake(m, level, int64_t{1}), scheme::street_credit(m, level, int64_t{1}),
                        scheme::corner_credit(m, level, int64_t{1})});
  }
  return largest;
}

// Doubles hold every integer up to 2^53 exactly.
inline constexpr int64_t kExactDoubleInts = int64_t{1} << 53;

// The highest level a native run may reach. The runtime multiplies the base unit by the
// integer multiples the formulas make (12 * level, 9 * fibo(level), ...); a double holds
// them exactly up to this level and no further, so up to it the native products are the
// runtime's.
inline constexpr int64_t kHighestNativeLevel = 72;
static_assert(largest_multiple(kHighestNativeLevel) <= kExactDoubleInts);
static_assert(largest_multiple(kHighestNativeLevel + 1) > kExactDoubleInts, "the highest such level");
static_assert(kHighestNativeLevel <= scheme::kLargestExactLevel);

class LevelAmounts {
 public:
  // Levels 1 to highest_level, which is at most kLargestExactLevel.
  LevelAmounts(double base_unit, int64_t highest_level) : base_unit_(base_unit), highest_level_(highest_level) {
    if (highest_level < 1 || highest_level > scheme::kLargestExactLevel) {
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

  // The amounts at a level: from the table for known levels, else by the formulas, as
  // long as the progression values are exact (std::out_of_range past that).
  double total_stake(int64_t level) const {
    return known(level) ? stakes_[index(level)] : scheme::total_stake(beyond(level), level, base_unit_);
  }
  double street_credit(int64_t level) const {
    return known(level) ? street_credits_[index(level)] : scheme::street_credit(beyond(level), level, base_unit_);
  }
  double corner_credit(int64_t level) const {
    return known(level) ? corner_credits_[index(level)] : scheme::corner_credit(beyond(level), level, base_unit_);
  }
  double corner_credit_in_cents(int64_t level) const {
    return known(level) ? corner_credits_in_cents_[index(level)]
                        : scheme::corner_credit_in_cents(beyond(level), level, base_unit_);
  }

 private:
  static constexpr std::size_t kLevels = scheme::kLargestExactLevel + 1;
  static std::size_t index(int64_t level) noexcept { return static_cast<std::size_t>(level); }
  static NativeArithmetic beyond(int64_t level) {
    if (level > scheme::kLargestExactLevel) throw std::out_of_range("a run went past level 91");
    return {};
  }

  double base_unit_;
  int64_t highest_level_;
  std::array<double, kLevels> stakes_{}, street_credits_{}, corner_credits_{}, corner_credits_in_cents_{};
};

// The part of a native model that answers the scheme's amounts from a table made for its
// one base unit (the base unit a run passes along is that same one). `Table` is
// LevelAmounts for a model that owns its table, `const LevelAmounts&` for one that shares it.
template <class Table = LevelAmounts>
class TabledAmounts : public NativeArithmetic {
 public:
  explicit TabledAmounts(Table table) : table_(table) {}

  static double keep(double x) noexcept { return x; }
  double total_stake(int64_t level, double) const { return table_.total_stake(level); }
  double street_credit(int64_t level, double) const { return table_.street_credit(level); }
  double corner_credit(int64_t level, double) const { return table_.corner_credit(level); }
  double corner_credit_in_cents(int64_t level, double) const { return table_.corner_credit_in_cents(level); }

 private:
  Table table_;
};

}  // namespace brevant::simulation
