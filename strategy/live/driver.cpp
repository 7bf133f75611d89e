// Brevant_Strategy: the set-up, the play loop that ties the phases together, and the run end.
#include "strategy/live/driver.hpp"

#include "strategy/host/tablehand.hpp"
#include "strategy/live/run_state.hpp"

namespace brevant::live {
namespace {

using frame::Object;

void play_pass(Run& run) {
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
  // At a table: the stake fits above the loss floor, the goal is not reached, and a sixth of
  // the stake is within the table's limit, asked afresh before every pass.
  while (frame::at(), scheme::keeps_playing<scheme::kLive>(kArithmetic, run.start, run.state,
                                                           [&] { return table_limit(run); })) {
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
  run.start.initial_balance = Object::borrow(args[4]);
  run.start.goal = Object::borrow(args[5]);
  run.start.max_loss = Object::borrow(args[6]);
  run.number = Object::borrow(args[7]);
  run.to_addr = Object::borrow(args[8]);
  run.version = Object::borrow(args[9]);
  run.liveStats = Object::borrow(args[10]);
  frame::located([&] { play(run); });
  return Object::none();
}

}  // namespace brevant::live
