// Brevant_Optimal_Base_Unit: an estimate for every chip value the table offers that the
// amounts can afford, 0.0 for the others, and the first best one.
#include "strategy/simulation/optimal_base_unit.hpp"

#include "strategy/host/tablehand.hpp"
#include "strategy/names.hpp"

namespace brevant::simulation {
namespace {
constexpr const char* kPleaseWait = "Please wait while calculating the optimal base unit ...";
}

frame::Object Brevant_Optimal_Base_Unit(frame::Arguments args) {
  using frame::Object;
  const Object casino = Object::borrow(args[0]), table = Object::borrow(args[1]), currency = Object::borrow(args[2]);
  const Object initial_balance = Object::borrow(args[3]), goal = Object::borrow(args[4]);
  const Object max_loss = Object::borrow(args[5]), username = Object::borrow(args[6]);

  frame::print_line(kPleaseWait);
  // Runs parallel to base_units: each chip value appends exactly one entry, so a position found
  // here also picks its chip value there.
  Object percentages = Object::steal(PyList_New(0));
  Object base_units = host::get_base_units(casino, table, currency);

  Object iterator = Object::steal(PyObject_GetIter(base_units.get()));
  while (PyObject* next = PyIter_Next(iterator.get())) {
    const Object base_unit = Object::steal(next);
    Object percentage;
    // An amount equal to the chip value still counts as affordable. The first failed comparison
    // skips the 1000 simulated runs.
    if (base_unit <= goal && base_unit <= initial_balance && base_unit <= max_loss) {
      // Looked up by name on each pass, so a rebinding in the namespace takes effect. The final
      // True is the quiet flag, which keeps the waiting line from repeating per chip value.
      percentage = frame::global(names::Brevant_Percentage)(base_unit, initial_balance, goal, max_loss, username,
                                                            Py_True);
    } else {
      percentage = frame::real(0.0);
    }
    frame::check_status(PyList_Append(percentages.get(), percentage.get()));
  }
  // PyIter_Next returns null both at the end and on an error; only the pending exception tells
  // them apart.
  if (PyErr_Occurred()) throw frame::PythonError();

  Object max_percentage = Object::borrow(frame::bound_builtin(builtin::max))(percentages);
  // Ties go to the earliest entry: [0.0, 41.2, 41.2] gives 1. If nothing is affordable, the first
  // chip value is returned with 0.0.
  Object index = percentages.attr("index")(max_percentage);
  Object best = base_units[index];
  return Object::steal(PyTuple_Pack(2, best.get(), max_percentage.get()));
}

}  // namespace brevant::simulation
