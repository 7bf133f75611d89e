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

// The four amounts of a run, checked in the order of the parameters, from the arguments of a
// function that opens with them: base_unit, initial_balance, goal, max_loss.
template <class Arguments>
ChainInputs run_amounts(const Arguments& args) {
  ChainInputs in{};
  in.base_unit = base_unit(args.base_unit.get());
  in.initial_balance = amount(args.initial_balance.get(), "initial_balance");
  in.goal = amount(args.goal.get(), "goal");
  in.max_loss = amount(args.max_loss.get(), "max_loss");
  return in;
}

// A count: an int (not a bool) from `lowest` to `highest`, ValueError outside (nothing is
// clamped).
uint64_t count(PyObject* value, const char* name, uint64_t lowest, uint64_t highest);
// The same of an argument with a default; left out, `fallback`.
uint64_t count(const frame::Optional& value, const char* name, uint64_t lowest, uint64_t highest, uint64_t fallback);

// The largest count a caller may ask for: the largest int64, as the runtime's sizes go.
inline constexpr uint64_t kLargestCount = INT64_MAX;

// A table's limit: None for none, else an int or a float (not a bool) that is not NaN.
std::optional<double> table_limit(PyObject* value);

// The table a run is played at by the live driver: its limit, and the scan before each bet,
// `scan_length` results in a row outside the strategy's numbers (an int, 0 or less for no scan,
// left out: 0) as the scan counts them at `casino` (compared with "Stake_us" by equality, as
// the scan compares it; left out, any other casino). Without them, a table without a scan.
Table table_at(PyObject* limit, const frame::Optional& scan_length = {}, const frame::Optional& casino = {});

// The scan_length a result shows: the argument as given, or the default 0.
frame::Arg shown_scan_length(const frame::Optional& scan_length);

}  // namespace brevant::odds
