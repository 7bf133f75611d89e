// The refusals of amounts no run can be played with.
#include "strategy/scheme/playable.hpp"

#include <limits>

namespace brevant::scheme {

void require_positive(const frame::Object& base_unit) {
  if (!(base_unit > 0LL)) frame::raise(PyExc_ValueError, kBaseUnitNotPositive, base_unit.get());
}

void require_first_stake(const frame::Object& base_unit, const frame::Object& first_stake) {
  if (first_stake == 0LL) frame::raise(PyExc_ValueError, kFirstStakeRoundsToZero, base_unit.get());
}

void require_first_stake(double base_unit, double first_stake) {
  if (first_stake == 0) require_first_stake(frame::real(base_unit), frame::real(first_stake));
}

void require_finite(const char* name, const frame::Object& amount) {
  // NaN is the one value unequal to itself; an infinity equals the float one, whatever
  // numeric type holds it (Decimal('Infinity') == float('inf')).
  constexpr double infinity = std::numeric_limits<double>::infinity();
  const bool finite = amount == amount && !(amount == frame::real(infinity)) && !(amount == frame::real(-infinity));
  if (!finite) frame::raise(PyExc_ValueError, kAmountNotFinite, name, amount.get());
}

}  // namespace brevant::scheme
