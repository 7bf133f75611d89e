// The texts of the refusals, and doubles spelled as the runtime spells them.
#include "core/scheme/playable.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace brevant::scheme {

std::string Refusal::text(std::string_view name, std::string_view value) const {
  std::string out(name);
  switch (reason) {
    case Reason::not_finite:
      return out.append(" must be finite, got ").append(value);
    case Reason::not_positive:
      return out.append(" must be positive, got ").append(value);
    case Reason::never_ends: {
      const std::string still = std::to_string(kStillLevelsRefused);
      const std::string odds = std::to_string(std::llround(1 / kChanceMissesInARow));
      return out.append(" ")
          .append(value)
          .append(" is too small: up to level " + still + " no spin stakes or wins a cent, and a run gets past level " +
                  still + " only through " + still + " misses in a row (a chance of 1 in " + odds +
                  "), so it would not end in practice");
    }
  }
  return out;
}

std::string spelled(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The shortest digits that read back as the same double, as repr() takes them.
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  std::string out;
  if (text.front() == '-') {
    out = "-";
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits(text.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the point after the first digit
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  // repr() writes positional notation from 1e-4 up to 1e16, else scientific notation.
  if (exponent >= -4 && exponent < 16) {
    if (exponent < 0) return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0') + ".0";
    return out + digits.substr(0, whole) + "." + digits.substr(whole);
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  const std::string power = std::to_string(std::abs(exponent));
  return out + (exponent < 0 ? "e-" : "e+") + (power.size() < 2 ? "0" : "") + power;
}

}  // namespace brevant::scheme
