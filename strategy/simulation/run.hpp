// One simulated run of the strategy, written once over a number model and a spin source.
// The generic model works on Python objects exactly as the runtime would; the native
// model on plain numbers that mirror the runtime's rules. Both play this same algorithm.
#pragma once

#include <cstdint>

#include "strategy/simulation/scheme.hpp"

namespace brevant::simulation {

// The model supplies:
//   Amount                       the number type of money amounts
//   Amount round2(const Amount&) rounding to cents as round(x, 2)
//   Amount fibo(int64_t level)   the corner multiplier at a level
//   Cover spin()                 draws the next winning number and tells what it covers
//   void require_positive(const Amount& base_unit)
//   void tick()                  called after every spin (interrupts, other threads)
//   Amount keep(const Amount&)   a second value equal to the first
// Returns whether the final balance reached the goal.
template <class Model>
bool play_run(Model& m, const typename Model::Amount& base_unit, const typename Model::Amount& initial_balance_in,
              const typename Model::Amount& goal_in, const typename Model::Amount& max_loss_in) {
  using Amount = typename Model::Amount;
  const Amount initial_balance = m.round2(initial_balance_in);
  Amount balance = m.keep(initial_balance);
  Amount last_balance = m.keep(initial_balance);
  const Amount max_loss = m.round2(max_loss_in);
  const Amount goal = m.round2(goal_in);

  Amount bet_amount = m.round2(6 * base_unit);
  m.require_positive(base_unit);
  int64_t level = 1;

  while (balance >= (initial_balance - max_loss) + bet_amount && balance < initial_balance + goal) {
    balance = m.round2(balance - bet_amount);
    const Cover number = m.spin();
    if (number != Cover::miss) {
      if (number == Cover::street) {
        balance = balance + (12 * level) * base_unit;
      } else {
        balance = balance + (9 * m.fibo(level)) * base_unit;
      }
      balance = m.round2(balance);
      if (balance >= last_balance) {
        level = 1;
        last_balance = m.keep(balance);
      } else {
        if (level > 1) level -= 1;
        const Amount corner_credit = m.round2((9 * m.fibo(level)) * base_unit);
        if ((balance - bet_amount) + corner_credit > last_balance && level >= 5) level -= 1;
      }
    } else {
      level += 1;
    }
    bet_amount = m.round2((4 * level) * base_unit + (2 * m.fibo(level)) * base_unit);
    m.tick();
  }
  return balance >= initial_balance + goal;
}

}  // namespace brevant::simulation
