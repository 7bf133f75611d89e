// Argument binding of the public functions that take their parameters by position or by
// name: every parameter required, the texts of the runtime's own binding errors.
#pragma once

#include "frame/error.hpp"

#include <span>

namespace frame {

// Binds `args` (a tuple) and `kwargs` (a dict or NULL) of a call of `function` to its
// parameters, writing one borrowed reference per parameter into `bound`. Throws with a
// TypeError set when the call does not fit.
void bind_arguments(const char* function, std::span<const char* const> parameters, PyObject* args,
                    PyObject* kwargs, PyObject** bound);

}  // namespace frame
