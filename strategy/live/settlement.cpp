// The second half of every pass: the stake is charged, and once the table has closed and
// reopened betting the spin's result is credited and the level and stake move.
#include "strategy/host/tablehand.hpp"
#include "strategy/live/run_state.hpp"
#include "strategy/names.hpp"
#include "strategy/simulation/generic_model.hpp"
#include "strategy/simulation/scheme.hpp"

namespace brevant::live {
namespace {

using frame::Object;

constexpr double kSpinPause = 1;

namespace scheme = simulation::scheme;
// The scheme's amounts on the run's own numbers, with fibo through the namespace.
const simulation::PythonArithmetic arithmetic;

// A hit: the winning bet's stake and payout come back, and the progression moves.
void credit_hit(Run& run) {
  run.at();
  if (frame::contains(run.winning_streets, run.result)) {
    run.balance = run.balance + round2(scheme::street_credit(arithmetic, run.level, run.base_unit));
  } else if (frame::contains(run.winning_corners, run.result)) {
    run.balance = run.balance + scheme::corner_credit_in_cents(arithmetic, run.level, run.base_unit);
  }
  run.at();
  run.balance = round2(run.balance);

  run.at();
  if (run.balance >= round2(run.last_balance)) {
    run.level = 1;
    run.last_balance = round2(run.balance);
    return;
  }
  run.level -= run.level > 1;
  // Where the next corner hit at the lowered level would already recover, step down once more.
  run.at();
  if (run.mode == kConservative) {
    const Object corner_credit = scheme::corner_credit_in_cents(arithmetic, run.level, run.base_unit);
    if ((run.balance - round2(run.bet_amount)) + corner_credit > run.last_balance && run.level >= 5) run.level -= 1;
  }
}

}  // namespace

void settle_spin(Run& run, bool took_bets) {
  // Only chips actually placed cost money: a pass in which the table took no bets is
  // charged nothing, and its spin, though waited for and read like any other, moves
  // neither the account nor the progression.
  if (took_bets) {
    run.at();
    run.balance = round2(run.balance - round2(run.bet_amount));
  }
  run.at();
  pause(kSpinPause);

  run.at();
  if (!frame::truth(host::bet_time_closed(run.casino, run.table))) return;
  // Betting has closed: the chips of this pass are in play and no longer taken back.
  run.placed = 0;
  run.at();
  if (!frame::truth(host::can_I_bet(run.casino, run.table))) return;

  run.at();
  run.result = host::result_check(run.casino, run.table, 1);
  if (!took_bets) return;
  run.spin += 1;
  run.at();
  if (frame::contains(run.winning_numbers, run.result)) {
    credit_hit(run);
  } else {
    run.level += 1;
  }
  run.at();
  run.bet_amount = scheme::total_stake(arithmetic, run.level, run.base_unit);
}

}  // namespace brevant::live
