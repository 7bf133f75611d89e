// The Wilson score interval: the set of rates p whose normal test does not reject the
// observed rate, which stays inside [0, 1] and behaves at 0 and all successes, unlike the
// plain p +- z * standard error.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "odds/estimate/engine.hpp"

namespace brevant::odds::estimate {

Interval wilson_interval(std::uint64_t successes, std::uint64_t runs) {
  if (successes > runs) throw std::invalid_argument("more successes than runs");
  if (runs == 0) return {0.0, 1.0};
  const double n = static_cast<double>(runs);
  const double p = static_cast<double>(successes) / n;
  const double z2 = kWilsonZ * kWilsonZ;
  const double denominator = 1.0 + z2 / n;
  const double centre = (p + z2 / (2.0 * n)) / denominator;
  const double half_width = kWilsonZ * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / denominator;
  // At 0 and at all successes one end is exactly the bound; rounding would leave it a hair off.
  const double low = successes == 0 ? 0.0 : std::max(0.0, centre - half_width);
  const double high = successes == runs ? 1.0 : std::min(1.0, centre + half_width);
  return {low, high};
}

}  // namespace brevant::odds::estimate
