// The amounts a run can be played with: a base unit that is positive and makes a first
// stake of at least a cent, and finite amounts. The exact texts of the refusals.
#pragma once

#include "frame/object.hpp"

namespace brevant::scheme {

inline constexpr const char* kBaseUnitNotPositive = "base_unit must be positive, got %R";
// A first stake of 0.00 never moves the balance, so such a run would not end.
inline constexpr const char* kFirstStakeRoundsToZero =
    "base_unit %R is too small: the first stake round(6 * base_unit, 2) rounds to zero";
inline constexpr const char* kAmountNotFinite = "%s must be finite, got %R";

// ValueError for a base unit that is not positive (zero, negative, NaN).
void require_positive(const frame::Object& base_unit);
// ValueError for a base unit whose first stake (scheme::first_stake) is 0.00.
void require_first_stake(const frame::Object& base_unit, const frame::Object& first_stake);
void require_first_stake(double base_unit, double first_stake);
// ValueError unless `amount` is finite (not NaN, not an infinity), as the runtime's own
// comparisons tell for any numeric type; `name` is the parameter's.
void require_finite(const char* name, const frame::Object& amount);

}  // namespace brevant::scheme
