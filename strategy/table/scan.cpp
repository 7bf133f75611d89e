// scan_n_numbers: waits at the table until the latest results have missed `categories`
// exactly `scan_times` times in a row.
#include "strategy/table/scan.hpp"

#include "strategy/host/tablehand.hpp"
#include "strategy/names.hpp"

namespace brevant::table {
namespace {

using frame::Object;

constexpr double kChipPause = 0.1;  // seconds between the chip on black and its undo

// The streak after a new latest result: emptied by a win, else the result goes in front.
Object update_streak(const Object& numbers, const Object& result, const Object& categories) {
  if (frame::contains(categories, result)) return frame::list({});
  Object streak = frame::list({result});
  frame::check_status(PyList_SetSlice(streak.get(), 1, 1, numbers.get()));
  return streak;
}

// The chip place-and-undo step: the smallest chip on black and back. From the moment the
// host is given the click the chip may be down, even when the click raises; whatever fails
// from there on, the click itself, a host error or Ctrl+C in the pause, or the undo (which
// may have failed before it acted), takes the chip back once more before it passes on.
void place_and_undo_chip(const Object& casino, const Object& table, const Object& currency, const Object& balance,
                         const Object& initial_balance, const Object& version) {
  const Object base_units_available = host::get_base_units(casino, table, currency);
  const Object smallest = frame::builtin(builtin::min)(base_units_available);
  host::click_at_base_unit(casino, table, currency, smallest, balance, initial_balance, version);
  bool chip_down = false;
  try {
    host::click_on_black.noting_start([&] { chip_down = true; }, casino, table);
    frame::global(names::time).attr(attr::sleep)(kChipPause);
    host::click_at_undo(casino, table, balance, initial_balance);
  } catch (...) {
    // An undo at a layout with nothing on it does nothing at a host; the virtual table
    // refuses it, and its refusal goes with the failure as its context.
    if (chip_down) {
      frame::keeping_error([&] { host::click_at_undo(casino, table, balance, initial_balance); },
                           frame::CleanupFailure::chain_as_context);
    }
    throw;
  }
}

}  // namespace

Object scan_n_numbers(ScanArguments args) {
  const Object &casino = args.casino, &table = args.table, &categories = args.categories;
  Object& just_start = args.just_start;

  // The casino does not change during the scan; Stake_us shows new results only as a
  // difference from the recorded ones, every other casino paces the passes by the spin.
  const bool stake_us = casino == host::kStakeUs;
  const Object yes = frame::boolean(true), no = frame::boolean(false);

  Object numbers = frame::list({});
  host::save_last_results(casino, table);
  for (;;) {
    // Host operations that return at once would otherwise keep Ctrl+C waiting forever.
    frame::check_signals();

    host::can_I_bet(casino, table);
    const Object difference = host::is_there_a_difference(casino, table);
    const bool new_result = stake_us && frame::truth(difference);
    if (new_result) host::save_last_results(casino, table);

    const bool starting = just_start == yes;
    if (starting && !stake_us) {
      // The history scan: the table's latest results, newest first, up to the first win.
      const Object positions = frame::builtin(builtin::range)(1, args.scan_times + 1);
      frame::for_each(positions, [&](const Object& position) {
        const Object result = host::result_check(casino, table, position);
        if (frame::contains(categories, result)) return false;
        frame::check_status(PyList_Append(numbers.get(), result.get()));
        return true;
      });
      just_start = no.ref();
    } else if (stake_us && starting) {
      numbers = update_streak(numbers, host::result_check(casino, table, 1), categories);
      just_start = no.ref();
    } else if (stake_us && new_result) {
      numbers = update_streak(numbers, host::result_check(casino, table, 1), categories);
    } else if (!stake_us) {
      numbers = update_streak(numbers, host::result_check(casino, table, 1), categories);
    }

    if (frame::integer(frame::length(numbers)) == args.scan_times) return Object::none();

    if (!stake_us) {
      place_and_undo_chip(casino, table, args.currency, args.balance, args.initial_balance, args.version);
    }
    host::bet_time_closed(casino, table);
  }
}

}  // namespace brevant::table
