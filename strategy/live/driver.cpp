// Brevant_Strategy: the set-up, the play loop that ties the phases together, and the run end.
#include "strategy/live/driver.hpp"

#include "strategy/host/tablehand.hpp"
#include "strategy/live/run_state.hpp"
#include "strategy/names.hpp"

namespace brevant::live {
namespace {

using frame::Object;

// The three conditions of another pass, in this order; a later one is not asked once an
// earlier one fails (the table limit is a host call).
bool keeps_playing(Run& run) {
  run.at();
  if (!(run.balance >= floor_with_stake(run))) return false;
  run.at();
  if (!(run.balance < run.initial_balance + run.goal)) return false;
  run.at();
  return stake_share_against_limit(run, 6, Py_LE);
}

void play_pass(Run& run) {
  run.at();
  const bool took_bets = frame::truth(host::can_I_bet(run.casino, run.table));
  if (took_bets) {
    start_pass(run);
    place_bets(run);
  }
  settle_spin(run, took_bets);
}

void play(Run& run) {
  check_amounts(run);
  take_scan_length(run);
  set_up(run);
  wait_for_table_light(run);
  open_live_stats(run);
  while (keeps_playing(run)) {
    run.placed = 0;
    try {
      play_pass(run);
    } catch (...) {
      // Whatever ends the pass while its chips lie on the open layout, a host error or
      // Ctrl+C in a pause, takes them back before it passes on.
      take_back_chips(run);
      throw;
    }
    run.just_start = 0;
  }
  end_run(run);
}

}  // namespace

Object Brevant_Strategy(frame::Arguments args) {
  Run run;
  run.casino = Object::borrow(args[0]);
  run.table = Object::borrow(args[1]);
  run.currency = Object::borrow(args[2]);
  run.base_unit = Object::borrow(args[3]);
  run.initial_balance = Object::borrow(args[4]);
  run.goal = Object::borrow(args[5]);
  run.max_loss = Object::borrow(args[6]);
  run.number = Object::borrow(args[7]);
  run.to_addr = Object::borrow(args[8]);
  run.version = Object::borrow(args[9]);
  run.liveStats = Object::borrow(args[10]);
  // A failure that does not know its own line gets the line of the step it broke.
  run.steps.run([&] { play(run); });
  return Object::none();
}

}  // namespace brevant::live
