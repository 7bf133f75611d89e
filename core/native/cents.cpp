// The reference cents rounding: correctly rounded decimal formatting and parsing.
#include "core/native/cents.hpp"

#include <charconv>
#include <system_error>

namespace brevant::native {

double round_cents_reference(double x) {
  if (!std::isfinite(x)) return x;
  // The largest double has 309 integer digits; add the sign, the point and two decimals.
  char buffer[320];
  const auto formatted = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 2);
  if (formatted.ec != std::errc{}) return x;  // cannot happen with this buffer
  double rounded = x;
  std::from_chars(buffer, formatted.ptr, rounded);
  return rounded;
}

}  // namespace brevant::native
