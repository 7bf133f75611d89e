// One simulated run of the strategy, written once over a number model and a spin source.
// The generic model works on Python objects exactly as the runtime would; the native
// model on plain numbers that mirror the runtime's rules. Both play this same algorithm,
// and the exact odds follow every spin through these same steps.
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

// The state of a run between two spins.
template <class Amount>
struct RunState {
  Amount balance, last_balance, bet_amount;
  int64_t level;
};

// The state before the first spin: the starting balance, its first stake, level 1.
template <class Model>
RunState<typename Model::Amount> first_state(Model& m, const RunStart<typename Model::Amount>& start) {
  return {m.keep(start.initial_balance), m.keep(start.initial_balance), m.keep(start.bet_amount), 1};
}

// The test made before every spin, in this order: the stake of the next spin still fits
// above the loss floor, and the goal has not been reached.
template <class Amount>
bool keeps_playing(const RunStart<Amount>& start, const RunState<Amount>& s) {
  return s.balance >= (start.initial_balance - start.max_loss) + s.bet_amount &&
         s.balance < start.initial_balance + start.goal;
}

// The stake of the spin leaves the balance, which is rounded to cents.
template <class Model>
void charge(Model& m, RunState<typename Model::Amount>& s) {
  s.balance = m.round2(s.balance - s.bet_amount);
}

// The rest of a spin once its winning number is known: the credit of a hit, the level
// step (a reset on a recovering hit, one or two levels down on another hit, one up on a
// miss) and the stake of the next spin.
template <class Model>
void settle(Model& m, const typename Model::Amount& base_unit, Cover number, RunState<typename Model::Amount>& s) {
  using Amount = typename Model::Amount;
  if (number != Cover::miss) {
    if (number == Cover::street) {
      s.balance = s.balance + m.street_credit(s.level, base_unit);
    } else {
      s.balance = s.balance + m.corner_credit(s.level, base_unit);
    }
    s.balance = m.round2(s.balance);
    if (s.balance >= s.last_balance) {
      s.level = 1;
      s.last_balance = m.keep(s.balance);
    } else {
      if (s.level > 1) s.level -= 1;
      const Amount corner_credit = m.corner_credit_in_cents(s.level, base_unit);
      // bet_amount is still the stake of the spin just played here.
      if ((s.balance - s.bet_amount) + corner_credit > s.last_balance && s.level >= 5) s.level -= 1;
    }
  } else {
    s.level += 1;
  }
  s.bet_amount = m.total_stake(s.level, base_unit);
}

// Whether a run that stopped in this state reached its goal.
template <class Amount>
bool reached_goal(const RunStart<Amount>& start, const RunState<Amount>& s) {
  return s.balance >= start.initial_balance + start.goal;
}

// Plays the run from its start; returns whether the final balance reached the goal.
template <class Model>
bool play_run(Model& m, const typename Model::Amount& base_unit, const RunStart<typename Model::Amount>& start) {
  RunState<typename Model::Amount> s = first_state(m, start);
  while (keeps_playing(start, s)) {
    charge(m, s);
    settle(m, base_unit, m.spin(), s);
    m.tick();
  }
  return reached_goal(start, s);
}

// One whole run: its start, then its spins.
template <class Model>
bool play_run(Model& m, const typename Model::Amount& base_unit, const typename Model::Amount& initial_balance,
              const typename Model::Amount& goal, const typename Model::Amount& max_loss) {
  return play_run(m, base_unit, start_run(m, base_unit, initial_balance, goal, max_loss));
}

}  // namespace brevant::simulation
