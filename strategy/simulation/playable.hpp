// The amounts a run can be played with: a base unit that is positive and makes a first
// stake of at least a cent, and finite amounts. The exact texts of the refusals.
#pragma once

#include "frame/object.hpp"

namespace brevant::simulation {

inline constexpr const char* kBaseUnitNotPositive = "base_unit must be positive, got %R";
// A first stake of 0.00 never moves the balance, so such a run would not end.
inline constexpr const char* kFirstStakeRoundsToZero =
    "base_unit %R is too small: the first stake round(6 * base_unit, 2) rounds to zero";
inline constexpr const char* kAmountNotFinite = "%s must be finite, got %R";

// ValueError for a base unit that is not positive (zero, negative, NaN).
[[noreturn]] void reject_base_unit(PyObject* base_unit);
// ValueError for a positive base unit whose first stake rounds to 0.00.
[[noreturn]] void reject_small_base_unit(PyObject* base_unit);
// ValueError unless `amount` is finite (not NaN, not an infinity), as the runtime's own
// comparisons tell for any numeric type; `name` is the parameter's.
void require_finite(const char* name, const frame::Object& amount);

}  // namespace brevant::simulation
