// scan_n_numbers: waits at the table until the latest results have missed `categories`
// exactly `scan_times` times in a row.
#include "strategy/table/scan.hpp"

#include "strategy/host/tablehand.hpp"
#include "strategy/names.hpp"

namespace brevant::table {
namespace {

using frame::Object;

constexpr const char* kStakeUs = "Stake_us";
constexpr double kChipPause = 0.1;  // seconds between the chip on black and its undo

// The streak after a new latest result: emptied by a win, else the result goes in front.
Object update_streak(const Object& numbers, const Object& result, const Object& categories) {
  if (frame::contains(categories, result)) return Object::steal(PyList_New(0));
  Object streak = Object::steal(PyList_New(0));
  frame::check_status(PyList_Append(streak.get(), result.get()));
  frame::check_status(PyList_SetSlice(streak.get(), 1, 1, numbers.get()));
  return streak;
}

}  // namespace

Object scan_n_numbers(frame::Arguments args) {
  const Object casino = Object::borrow(args[0]), table = Object::borrow(args[1]), currency = Object::borrow(args[2]);
  const Object balance = Object::borrow(args[3]), initial_balance = Object::borrow(args[4]);
  const Object version = Object::borrow(args[5]), scan_times = Object::borrow(args[6]);
  const Object categories = Object::borrow(args[7]);
  Object just_start = Object::borrow(args[8]);

  // The casino does not change during the scan; Stake_us shows new results only as a
  // difference from the recorded ones, every other casino paces the passes by the spin.
  const bool stake_us = casino == kStakeUs;
  const Object yes = frame::boolean(true), no = frame::boolean(false);

  Object numbers = Object::steal(PyList_New(0));
  host::save_last_results(casino, table);
  for (;;) {
    // Host operations that return at once would otherwise keep Ctrl+C waiting forever.
    frame::check_status(PyErr_CheckSignals());

    host::can_I_bet(casino, table);
    const Object difference = host::is_there_a_difference(casino, table);
    const bool new_result = stake_us && frame::truth(difference);
    if (new_result) host::save_last_results(casino, table);

    const bool starting = just_start == yes;
    if (starting && !stake_us) {
      // The history scan: the table's latest results, newest first, up to the first win.
      const Object positions = Object::borrow(frame::bound_builtin(builtin::range))(1, scan_times + 1);
      const Object iterator = Object::steal(PyObject_GetIter(positions.get()));
      while (PyObject* next = PyIter_Next(iterator.get())) {
        const Object position = Object::steal(next);
        const Object result = host::result_check(casino, table, position);
        if (frame::contains(categories, result)) break;
        frame::check_status(PyList_Append(numbers.get(), result.get()));
      }
      if (PyErr_Occurred()) throw frame::PythonError();
      just_start = no.ref();
    } else if (stake_us && starting) {
      numbers = update_streak(numbers, host::result_check(casino, table, 1), categories);
      just_start = no.ref();
    } else if (stake_us && new_result) {
      numbers = update_streak(numbers, host::result_check(casino, table, 1), categories);
    } else if (!stake_us) {
      numbers = update_streak(numbers, host::result_check(casino, table, 1), categories);
    }

    if (frame::integer(frame::length(numbers)) == scan_times) return Object::none();

    if (!stake_us) {
      const Object base_units_available = host::get_base_units(casino, table, currency);
      const Object smallest = Object::borrow(frame::bound_builtin(builtin::min))(base_units_available);
      host::click_at_base_unit(casino, table, currency, smallest, balance, initial_balance, version);
      host::click_on_black(casino, table);
      frame::global(names::time).attr("sleep")(kChipPause);
      host::click_at_undo(casino, table, balance, initial_balance);
    }
    host::bet_time_closed(casino, table);
  }
}

}  // namespace brevant::table
