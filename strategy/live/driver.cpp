// Brevant_Strategy: the set-up, the play loop that ties the phases together, and the run end.
#include "strategy/live/driver.hpp"

#include "strategy/host/tablehand.hpp"
#include "strategy/live/run_state.hpp"

#include <utility>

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
  while (scheme::keeps_playing<scheme::kLive>(kArithmetic, run.start, run.state, [&] { return table_limit(run); })) {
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

Object Brevant_Strategy(StrategyArguments args) {
  Run run;
  run.casino = std::move(args.casino);
  run.table = std::move(args.table);
  run.currency = std::move(args.currency);
  run.base_unit = std::move(args.base_unit);
  run.start.initial_balance = std::move(args.initial_balance);
  run.start.goal = std::move(args.goal);
  run.start.max_loss = std::move(args.max_loss);
  run.number = std::move(args.number);
  run.to_addr = std::move(args.to_addr);
  run.version = std::move(args.version);
  run.liveStats = std::move(args.liveStats);
  play(run);
  return Object::none();
}

}  // namespace brevant::live
