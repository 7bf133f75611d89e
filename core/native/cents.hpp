// Rounding of a double to cents, exactly as the runtime's round(x, 2) does it: the exact binary
// value rounded half to even at the second decimal, then the double nearest that decimal.
#pragma once

#include <cmath>
#include <cstdint>

namespace brevant::native {

// The obviously right path: correctly rounded fixed-point formatting, then a correctly rounded
// parse. Non-finite values come back unchanged; the sign of a zero result follows the input.
double round_cents_reference(double x);

namespace detail {

// Below this magnitude x * 100 stays under 2^51, where the integer rounding trick below is valid.
inline constexpr double kFastCentsLimit = 0x1p44;
// From here on every double is an integer, so rounding to cents leaves it as it is.
inline constexpr double kIntegralLimit = 0x1p52;

// The exact rest x * 100 - p of the product p = fl(x * 100) (exact for every x that matters
// here: where the product underflows, |p| is far below 0.25 and the rest is not looked at).
// Computed only in the rare cases that need it.
//
// With a hardware fused multiply-add it is one fma. Without one, Dekker's splitting gives it
// without a library call: 100 = 25 * 4 has 5 significant bits, so split x into a high part of at
// most 48 bits and a low part of at most 5; both products by 100 are then exact, their sum is
// x * 100, and p is its rounding.
inline double rest_of_times_100(double x, double p) noexcept {
#if defined(FP_FAST_FMA)
  return std::fma(x, 100.0, -p);
#else
  const double c = 33.0 * x;  // 2^5 + 1
  const double hi = c - (c - x);
  const double lo = x - hi;
  const double a = hi * 100.0;  // exact
  const double b = lo * 100.0;  // exact, |b| <= |a|
  return b - (p - a);           // exact rest of the sum (Fast2Sum)
#endif
}

inline bool is_odd_integer(double r) noexcept { return (static_cast<std::int64_t>(r) & 1) != 0; }

}  // namespace detail

// The fast exact path. Multiplying by 100 and rounding the product is not enough on its own
// (the product is itself rounded); the exact rest of the product decides the cases where the
// rounded product lies on or next to a half cent. n / 100.0 is a correctly rounded division of
// an exact integer, so it is the double nearest the decimal n / 100, the same double the
// reference parses.
inline double round_cents(double x) noexcept {
  const double ax = std::fabs(x);
  if (ax < detail::kFastCentsLimit) {
    const double p = x * 100.0;
    // Adding and subtracting 1.5 * 2^52 rounds |p| < 2^51 to an integer, ties to even.
    constexpr double kShift = 0x1.8p52;
    const double r = (p + kShift) - kShift;
    const double d = p - r;  // exact, |d| <= 0.5
    // The exact product is r + d + e. Only when |d| >= 0.25 can d + e reach a half (|e| is at
    // most half an ulp of p, far below 0.25); then 0.5 - |d| is exact (Sterbenz) and compares
    // with e without rounding.
    double n = r;
    if (d >= 0.25) {
      const double e = detail::rest_of_times_100(x, p);
      const double h = 0.5 - d;
      if (e > h || (e == h && detail::is_odd_integer(r))) n = r + 1.0;
    } else if (d <= -0.25) {
      const double e = detail::rest_of_times_100(x, p);
      const double h = -0.5 - d;
      if (e < h || (e == h && detail::is_odd_integer(r))) n = r - 1.0;
    }
    return std::copysign(n / 100.0, x);
  }
  if (!(ax < detail::kIntegralLimit)) return x;  // integral, infinite or NaN
  return round_cents_reference(x);
}

}  // namespace brevant::native
