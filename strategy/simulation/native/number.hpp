// A native stand-in for the runtime's numbers in the simulation: an int (held in 64 bits) or a
// float, combined with the runtime's promotion rules so that native arithmetic gives its answers.
//
// Bound: every int that takes part in an operation, and every int result, must satisfy
// |v| <= kExactIntLimit (2^53). Under it an int converts to a double exactly, so mixed
// arithmetic and int-float comparisons give what the runtime gives (the runtime converts the int
// to the nearest double for arithmetic and compares exactly); int + and - cannot overflow; int *
// is exact as long as the caller keeps the product under the bound (checked only by assertions
// in debug builds). Callers take the native path only for inputs that keep to the bound.
#pragma once

#include <cassert>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <stdexcept>

#include "strategy/simulation/native/cents.hpp"

namespace brevant::native {

inline constexpr std::int64_t kExactIntLimit = std::int64_t{1} << 53;

constexpr bool fits_exactly(std::int64_t v) noexcept { return v >= -kExactIntLimit && v <= kExactIntLimit; }
// A finite double whose magnitude is within the bound: any int it is compared or combined with
// under the bound stays exact, and an integral one converts to an int without loss.
inline bool fits_exactly(double v) noexcept { return std::fabs(v) <= static_cast<double>(kExactIntLimit); }

class Number {
 public:
  static constexpr Number integer(std::int64_t v) noexcept { return Number(v); }
  static constexpr Number real(double v) noexcept { return Number(v); }

  constexpr bool is_int() const noexcept { return is_int_; }
  constexpr bool is_real() const noexcept { return !is_int_; }
  // Preconditions: is_int() for int_value, is_real() for real_value.
  constexpr std::int64_t int_value() const noexcept {
    assert(is_int_);
    return int_;
  }
  constexpr double real_value() const noexcept {
    assert(!is_int_);
    return real_;
  }
  // The runtime's float(x), exact under the bound.
  constexpr double as_double() const noexcept { return is_int_ ? static_cast<double>(int_) : real_; }

  // Same kind and the same value bit for bit (so 0.0 and -0.0 differ, and 1 and 1.0 differ);
  // two NaNs count as the same. This is what "the same answer" means in a differential test.
  friend bool identical(Number a, Number b) noexcept {
    if (a.is_int_ != b.is_int_) return false;
    if (a.is_int_) return a.int_ == b.int_;
    if (std::isnan(a.real_) || std::isnan(b.real_)) return std::isnan(a.real_) && std::isnan(b.real_);
    return a.real_ == b.real_ && std::signbit(a.real_) == std::signbit(b.real_);
  }

  friend constexpr Number operator+(Number a, Number b) noexcept {
    if (a.is_int_ && b.is_int_) return Number(checked(a.int_ + b.int_));
    return Number(a.as_double() + b.as_double());
  }
  friend constexpr Number operator-(Number a, Number b) noexcept {
    if (a.is_int_ && b.is_int_) return Number(checked(a.int_ - b.int_));
    return Number(a.as_double() - b.as_double());
  }
  friend constexpr Number operator*(Number a, Number b) noexcept {
    if (a.is_int_ && b.is_int_) {
      assert(a.int_ == 0 || (b.int_ <= kExactIntLimit / (a.int_ < 0 ? -a.int_ : a.int_) &&
                             b.int_ >= -kExactIntLimit / (a.int_ < 0 ? -a.int_ : a.int_)));
      return Number(a.int_ * b.int_);
    }
    return Number(a.as_double() * b.as_double());
  }
  // True division is always a float. For ints under the bound both conversions are exact, so the
  // one rounding of the double division is the runtime's correctly rounded int / int.
  // The runtime raises ZeroDivisionError for a zero divisor; callers must not get here with one
  // (the native path has no way to raise it), and an exception marks the mistake.
  friend Number operator/(Number a, Number b) {
    if (b.is_int_ ? b.int_ == 0 : b.real_ == 0.0) throw std::domain_error("division by zero");
    return Number(a.as_double() / b.as_double());
  }
  friend constexpr Number operator-(Number a) noexcept {
    return a.is_int_ ? Number(checked(-a.int_)) : Number(-a.real_);
  }

  // Int with int compares exactly; otherwise both as doubles, exact under the bound; NaN is
  // unordered (every comparison false but !=).
  friend constexpr bool operator==(Number a, Number b) noexcept {
    return a.is_int_ && b.is_int_ ? a.int_ == b.int_ : a.as_double() == b.as_double();
  }
  friend constexpr bool operator!=(Number a, Number b) noexcept { return !(a == b); }
  friend constexpr bool operator<(Number a, Number b) noexcept {
    return a.is_int_ && b.is_int_ ? a.int_ < b.int_ : a.as_double() < b.as_double();
  }
  friend constexpr bool operator<=(Number a, Number b) noexcept {
    return a.is_int_ && b.is_int_ ? a.int_ <= b.int_ : a.as_double() <= b.as_double();
  }
  friend constexpr bool operator>(Number a, Number b) noexcept { return b < a; }
  friend constexpr bool operator>=(Number a, Number b) noexcept { return b <= a; }

  // A plain integer on either side is a runtime int: 6 * base_unit, 12 * level. Only integral
  // types are taken, so that a double cannot slip in through a narrowing conversion.
#define BREVANT_NUMBER_MIXED(op, result, nothrow)                        \
  template <std::integral I>                                             \
  friend constexpr result operator op(I a, Number b) noexcept(nothrow) { \
    return Number(static_cast<std::int64_t>(a)) op b;                    \
  }                                                                      \
  template <std::integral I>                                             \
  friend constexpr result operator op(Number a, I b) noexcept(nothrow) { \
    return a op Number(static_cast<std::int64_t>(b));                    \
  }
  BREVANT_NUMBER_MIXED(+, Number, true)
  BREVANT_NUMBER_MIXED(-, Number, true)
  BREVANT_NUMBER_MIXED(*, Number, true)
  BREVANT_NUMBER_MIXED(/, Number, false)
  BREVANT_NUMBER_MIXED(==, bool, true)
  BREVANT_NUMBER_MIXED(!=, bool, true)
  BREVANT_NUMBER_MIXED(<, bool, true)
  BREVANT_NUMBER_MIXED(<=, bool, true)
  BREVANT_NUMBER_MIXED(>, bool, true)
  BREVANT_NUMBER_MIXED(>=, bool, true)
#undef BREVANT_NUMBER_MIXED

  constexpr Number() noexcept = default;  // the int 0

 private:
  constexpr explicit Number(std::int64_t v) noexcept : is_int_(true), int_(v) {}
  constexpr explicit Number(double v) noexcept : is_int_(false), real_(v) {}

  static constexpr std::int64_t checked(std::int64_t v) noexcept {
    assert(fits_exactly(v));
    return v;
  }

  bool is_int_ = true;
  union {
    std::int64_t int_ = 0;
    double real_;
  };
};

// Ints are left as they are; floats go to the exact cents rounding.
inline Number round_cents(Number x) noexcept {
  return x.is_int() ? x : Number::real(round_cents(x.real_value()));
}

}  // namespace brevant::native
