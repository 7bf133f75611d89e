// The second half of every pass: the stake is charged, and once the table has closed and
// reopened betting the spin's result is settled by the scheme, as the live driver plays it.
#include "strategy/host/tablehand.hpp"
#include "strategy/live/run_state.hpp"

namespace brevant::live {
namespace {
constexpr double kSpinPause = 1;
}  // namespace

void settle_spin(Run& run, bool took_bets) {
  // Only chips actually placed cost money: a pass in which the table took no bets is
  // charged nothing, and its spin, though waited for and read like any other, moves
  // neither the account nor the progression.
  if (took_bets) {
    scheme::charge(kArithmetic, run.state);
  }
  pause(kSpinPause);

  if (!frame::truth(host::bet_time_closed(run.casino, run.table))) return;
  // Betting has closed: the chips of this pass are in play and no longer taken back.
  run.placed = 0;
  if (!frame::truth(host::can_I_bet(run.casino, run.table))) return;

  run.result = host::result_check(run.casino, run.table, 1);
  if (!took_bets) return;
  run.spin += 1;
  scheme::settle<scheme::kLive>(kArithmetic, run.base_unit, run.covered.cover_of(run.result), run.state);
}

}  // namespace brevant::live
