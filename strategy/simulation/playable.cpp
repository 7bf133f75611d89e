// The refusals of amounts no run can be played with.
#include "strategy/simulation/playable.hpp"

#include <limits>

namespace brevant::simulation {

void reject_base_unit(PyObject* base_unit) { frame::raise(PyExc_ValueError, kBaseUnitNotPositive, base_unit); }

void reject_small_base_unit(PyObject* base_unit) {
  frame::raise(PyExc_ValueError, kFirstStakeRoundsToZero, base_unit);
}

void require_finite(const char* name, const frame::Object& amount) {
  // NaN is the one value unequal to itself; an infinity equals the float one, whatever
  // numeric type holds it (Decimal('Infinity') == float('inf')).
  constexpr double infinity = std::numeric_limits<double>::infinity();
  const bool finite = amount == amount && !(amount == frame::real(infinity)) && !(amount == frame::real(-infinity));
  if (!finite) frame::raise(PyExc_ValueError, kAmountNotFinite, name, amount.get());
}

}  // namespace brevant::simulation
