// Brevant_Optimal_Base_Unit: an estimate for every chip value the table offers that the
// amounts can afford, 0.0 for the others, and the first best one.
#include "strategy/table/optimal_base_unit.hpp"

#include "strategy/host/tablehand.hpp"
#include "strategy/names.hpp"

namespace brevant::table {
namespace {

using frame::Object;

constexpr const char* kPleaseWait = "Please wait while calculating the optimal base unit ...";

Object search(frame::Arguments args) {
  const Object casino = Object::borrow(args[0]), table = Object::borrow(args[1]), currency = Object::borrow(args[2]);
  const Object initial_balance = Object::borrow(args[3]), goal = Object::borrow(args[4]);
  const Object max_loss = Object::borrow(args[5]), username = Object::borrow(args[6]);

  frame::at();
  frame::print_line(kPleaseWait);
  Object percentages = frame::list({});
  const Object base_units = host::get_base_units(casino, table, currency);

  frame::for_each(base_units, [&](const Object& base_unit) {
    frame::at();
    Object percentage;
    if (base_unit <= goal && base_unit <= initial_balance && base_unit <= max_loss) {
      percentage = frame::global(names::Brevant_Percentage)(base_unit, initial_balance, goal, max_loss, username,
                                                            Py_True);
    } else {
      percentage = frame::real(0.0);
    }
    frame::check_status(PyList_Append(percentages.get(), percentage.get()));
  });

  frame::at();
  const Object max_percentage = Object::borrow(frame::bound_builtin(builtin::max))(percentages);
  const Object index = percentages.attr(attr::index)(max_percentage);
  const Object best = base_units[index];
  return Object::steal(PyTuple_Pack(2, best.get(), max_percentage.get()));
}

}  // namespace

Object Brevant_Optimal_Base_Unit(frame::Arguments args) {
  return frame::located([&] { return search(args); });
}

}  // namespace brevant::table
