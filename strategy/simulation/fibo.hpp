// The stake progression of the corner bets: 1, 2, 3, 5, 8, ...
#pragma once

#include "frame/object.hpp"

namespace brevant::simulation {

// The public function: its argument as the caller gave it, any integer the runtime accepts.
frame::Object fibo(PyObject* n);

}  // namespace brevant::simulation
