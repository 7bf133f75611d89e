// The core's refusals raised, and the finiteness of an amount of any numeric type.
#include "strategy/scheme/refusals.hpp"

#include <limits>

namespace brevant::scheme {

void raise_refusal(const Refusal& refusal, const char* name, const frame::Object& value) {
  frame::raise_text(PyExc_ValueError, refusal.text(name, frame::repr(value)));
}

void raise_refusal(const Refusal& refusal, const char* name, double value) {
  raise_refusal(refusal, name, frame::real(value));
}

void require_finite(const char* name, const frame::Object& amount) {
  // NaN is the one value unequal to itself; an infinity equals the float one, whatever
  // numeric type holds it (Decimal('Infinity') == float('inf')).
  constexpr double infinity = std::numeric_limits<double>::infinity();
  const bool finite = amount == amount && !(amount == frame::real(infinity)) && !(amount == frame::real(-infinity));
  if (!finite) raise_refusal(Refusal{Refusal::Reason::not_finite}, name, amount);
}

}  // namespace brevant::scheme
