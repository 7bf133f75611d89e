// The core's refusals of amounts no run can be played with (core/scheme/playable.hpp),
// raised as the runtime's ValueError.
#pragma once

#include <optional>

#include "core/scheme/playable.hpp"
#include "frame/object.hpp"

namespace brevant::scheme {

// ValueError with the refusal's text for the argument `name` holding `value`.
[[noreturn]] void raise_refusal(const Refusal& refusal, const char* name, const frame::Object& value);
[[noreturn]] void raise_refusal(const Refusal& refusal, const char* name, double value);

template <class Amount>
void refuse(const std::optional<Refusal>& refusal, const char* name, const Amount& value) {
  if (refusal) raise_refusal(*refusal, name, value);
}

// ValueError unless `amount` is finite (not NaN, not an infinity), as the runtime's own
// comparisons tell for any numeric type; `name` is the parameter's.
void require_finite(const char* name, const frame::Object& amount);

}  // namespace brevant::scheme
