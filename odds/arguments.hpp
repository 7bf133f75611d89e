// The odds functions' arguments: amounts as the simulator's native model holds them, with
// errors that name the argument.
#pragma once

#include <cstdint>

#include "frame/function.hpp"
#include "odds/chain/layout.hpp"

namespace brevant::odds {

// An amount: an int or a float (not a bool), finite and within the range the chain's exact
// arithmetic covers. TypeError or ValueError naming `name` otherwise.
double amount(PyObject* value, const char* name);

// A base unit: an amount that is positive and whose first stake round(6 * base_unit, 2) is
// not zero.
double base_unit(PyObject* value, const char* name = "base_unit");

// The four amounts of a run, checked in the order of the parameters.
ChainInputs run_amounts(frame::Arguments args);

// A count: an int (not a bool) from `lowest` on; NULL (left out) gives `fallback`.
uint64_t count(PyObject* value, const char* name, uint64_t lowest, uint64_t fallback);

}  // namespace brevant::odds
