// One simulated run of the strategy: the scheme's steps played spin after spin, over a
// number model and a spin source. The generic model works on Python objects exactly as the
// runtime would; the native models on doubles that mirror the runtime's rules. Free of the
// runtime's headers, so that the native estimate engine plays this same run.
#pragma once

#include "core/scheme/progression.hpp"

namespace brevant::simulation {

// The model supplies, besides the number model of the scheme's formulas (Amount, round2,
// fibo, see scheme/amounts.hpp):
//   Amount keep(const Amount&)   a second value equal to the first
//   total_stake, street_credit, corner_credit, corner_credit_in_cents (level, base_unit):
//                                the scheme's amounts, computed or looked up per level
//   scheme::Cover spin()         draws the next winning number and tells what it covers
//   void tick()                  called after every spin (interrupts, other threads)

// Plays the run from its start; returns whether the final balance reached the goal.
template <class Model>
bool play_run(Model& m, const typename Model::Amount& base_unit, const scheme::RunStart<typename Model::Amount>& start) {
  scheme::RunState<typename Model::Amount> s = scheme::first_state(m, start);
  while (scheme::keeps_playing<scheme::kSimulator>(m, start, s)) {
    scheme::charge(m, s);
    scheme::settle<scheme::kSimulator>(m, base_unit, m.spin(), s);
    m.tick();
  }
  return scheme::reached_goal(m, start, s);
}

}  // namespace brevant::simulation
