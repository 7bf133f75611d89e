// Brevant_Optimal_Base_Unit: an estimate for every chip value the table offers that the
// amounts can afford, 0.0 for the others, and the first best one.
#include "strategy/table/optimal_base_unit.hpp"

#include "strategy/host/tablehand.hpp"
#include "strategy/names.hpp"

namespace brevant::table {
namespace {

using frame::Object;

// Builds a list of percentages parallel to the table's base units, then uses the position of its
// maximum to pick the unit to return. Percentages come from Brevant_Percentage, looked up by name
// for each affordable unit.
constexpr const char* kPleaseWait = "Please wait while calculating the optimal base unit ...";

}  // namespace

Object Brevant_Optimal_Base_Unit(const OptimalBaseUnitArguments& args) {
  frame::print_line(kPleaseWait);
  Object percentages = frame::list({});
  const Object base_units = host::get_base_units(args.casino, args.table, args.currency);

  frame::for_each(base_units, [&](const Object& base_unit) {
    Object percentage;
    if (base_unit <= args.goal && base_unit <= args.initial_balance && base_unit <= args.max_loss) {
      percentage = frame::global(names::Brevant_Percentage)(base_unit, args.initial_balance, args.goal, args.max_loss,
                                                            args.username, Py_True);
    } else {
      percentage = frame::real(0.0);
    }
    // Appending in both branches keeps positions aligned with base_units, which the lookup below
    // relies on.
    frame::check_status(PyList_Append(percentages.get(), percentage.get()));
  });

  const Object max_percentage = frame::builtin(builtin::max)(percentages);
  // index gives the first match: for 0.0, 41.5, 41.5 it is 1. If no unit is affordable, the
  // maximum is 0.0 and the first unit is returned.
  const Object index = percentages.attr(attr::index)(max_percentage);
  const Object best = base_units[index];
  return Object::steal(PyTuple_Pack(2, best.get(), max_percentage.get()));
}

}  // namespace brevant::table
