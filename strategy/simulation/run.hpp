// One simulated run of the strategy, written once over a number model and a spin source.
// The generic model works on Python objects exactly as the runtime would; the native
// model on plain numbers that mirror the runtime's rules. Both play this same algorithm.
#pragma once

#include <cstdint>
#include <utility>

#include "strategy/simulation/scheme.hpp"

namespace brevant::simulation {

// The model supplies:
//   Amount                       the number type of money amounts
//   Amount round2(const Amount&) rounding to cents as round(x, 2)
//   Amount keep(const Amount&)   a second value equal to the first
//   Amount fibo(int64_t level)   the corner multiplier at a level
//   total_stake, street_credit, corner_credit, corner_credit_in_cents (level, base_unit):
//                                the scheme's formulas
//   Cover spin()                 draws the next winning number and tells what it covers
//   void require_playable(const Amount& base_unit, const Amount& first_stake)
//                                refuses a base unit no run can be played with
//   void tick()                  called after every spin (interrupts, other threads)

// The fixed amounts of a run, rounded to cents, and its first stake.
template <class Amount>
struct RunStart {
  Amount initial_balance, max_loss, goal, bet_amount;
};

template <class Model>
RunStart<typename Model::Amount> start_run(Model& m, const typename Model::Amount& base_unit,
                                           const typename Model::Amount& initial_balance,
                                           const typename Model::Amount& goal,
                                           const typename Model::Amount& max_loss) {
  using Amount = typename Model::Amount;
  Amount rounded_balance = m.round2(initial_balance);
  Amount rounded_loss = m.round2(max_loss);
  Amount rounded_goal = m.round2(goal);
  Amount bet_amount = m.round2(6 * base_unit);
  m.require_playable(base_unit, bet_amount);
  return {std::move(rounded_balance), std::move(rounded_loss), std::move(rounded_goal), std::move(bet_amount)};
}

// Plays the run from its start; returns whether the final balance reached the goal.
template <class Model>
bool play_run(Model& m, const typename Model::Amount& base_unit, const RunStart<typename Model::Amount>& start) {
  using Amount = typename Model::Amount;
  const Amount& initial_balance = start.initial_balance;
  const Amount& max_loss = start.max_loss;
  const Amount& goal = start.goal;
  Amount balance = m.keep(initial_balance);
  Amount last_balance = m.keep(initial_balance);
  Amount bet_amount = m.keep(start.bet_amount);
  int64_t level = 1;

  while (balance >= (initial_balance - max_loss) + bet_amount && balance < initial_balance + goal) {
    balance = m.round2(balance - bet_amount);
    const Cover number = m.spin();
    if (number != Cover::miss) {
      if (number == Cover::street) {
        balance = balance + m.street_credit(level, base_unit);
      } else {
        balance = balance + m.corner_credit(level, base_unit);
      }
      balance = m.round2(balance);
      if (balance >= last_balance) {
        level = 1;
        last_balance = m.keep(balance);
      } else {
        if (level > 1) level -= 1;
        const Amount corner_credit = m.corner_credit_in_cents(level, base_unit);
        if ((balance - bet_amount) + corner_credit > last_balance && level >= 5) level -= 1;
      }
    } else {
      level += 1;
    }
    bet_amount = m.total_stake(level, base_unit);
    m.tick();
  }
  return balance >= initial_balance + goal;
}

// One whole run: its start, then its spins.
template <class Model>
bool play_run(Model& m, const typename Model::Amount& base_unit, const typename Model::Amount& initial_balance,
              const typename Model::Amount& goal, const typename Model::Amount& max_loss) {
  return play_run(m, base_unit, start_run(m, base_unit, initial_balance, goal, max_loss));
}

}  // namespace brevant::simulation
