// The odds functions' arguments: amounts as the simulator's native model holds them, with
// errors that name the argument.
#pragma once

#include <cstdint>
#include <optional>

#include "frame/function.hpp"
#include "odds/chain/layout.hpp"

namespace brevant::odds {

// TypeError naming `name` unless the value is an int or a float (not a bool).
void require_number(PyObject* value, const char* name);

// An amount: an int or a float (not a bool), finite and at most kLargestAmount (1e12) in
// magnitude, the bound within which the chain's arithmetic holds every cent. TypeError or
// ValueError naming `name` otherwise.
double amount(PyObject* value, const char* name);

// A base unit: an amount that is positive and whose first stake round(6 * base_unit, 2) is
// not zero.
double base_unit(PyObject* value, const char* name = "base_unit");

// The four amounts of a run, checked in the order of the parameters.
ChainInputs run_amounts(frame::Arguments args);

// A count: an int (not a bool) from `lowest` to `highest`, ValueError outside (nothing is
// clamped); NULL (left out) gives `fallback`.
uint64_t count(PyObject* value, const char* name, uint64_t lowest, uint64_t highest, uint64_t fallback);

// The largest count a caller may ask for: the largest int64, as the runtime's sizes go.
inline constexpr uint64_t kLargestCount = INT64_MAX;

// A table's limit: None (or left out) for none, else an int or a float (not a bool) that is
// not NaN.
std::optional<double> table_limit(PyObject* value);

// The table a run is played at by the live driver: its limit, and the scan before each bet,
// `scan_length` results in a row outside the strategy's numbers (an int, 0 or less for no scan,
// left out: 0) as the scan counts them at `casino` (compared with "Stake_us" by equality, as
// the scan compares it; left out, any other casino).
Table table_at(PyObject* limit, PyObject* scan_length, PyObject* casino);

}  // namespace brevant::odds
