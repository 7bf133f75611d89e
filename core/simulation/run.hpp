// One simulated run of the strategy, as the simulator plays it and as the live driver plays
// it at a table: the scheme's steps played spin after spin, over a number model and a spin source. The generic model works on Python objects exactly as the
// runtime would; the native models on doubles that mirror the runtime's rules. Free of the
// runtime's headers, so that the native estimate engine plays this same run.
#pragma once

#include <cstdint>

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

// What one run at a table came to: its outcome, the spins it bet, and among those spins the
// misses and the hits after which it played on (the spins the table's scan waits through
// before a bet depend on them).
struct TableRun {
  scheme::Outcome outcome = scheme::Outcome::tied;
  int64_t spins = 0;
  int64_t misses_played_on = 0, hits_played_on = 0;
};

// Plays a run as the live driver plays it at a table that settles every pass, from its start:
// the table's three tests before every spin, the credit in cents, the four outcomes.
// `table_limit()` answers the table's limit.
template <class Model, class TableLimit>
TableRun play_table_run(Model& m, const typename Model::Amount& base_unit,
                        const scheme::RunStart<typename Model::Amount>& start, TableLimit&& table_limit) {
  scheme::RunState<typename Model::Amount> s = scheme::first_state(m, start);
  TableRun run;
  scheme::Cover last = scheme::Cover::miss;
  while (scheme::keeps_playing<scheme::kLive>(m, start, s, table_limit)) {
    if (run.spins > 0) ++(last == scheme::Cover::miss ? run.misses_played_on : run.hits_played_on);
    scheme::charge(m, s);
    last = m.spin();
    scheme::settle<scheme::kLive>(m, base_unit, last, s);
    m.tick();
    ++run.spins;
  }
  run.outcome = scheme::outcome(m, start, s, table_limit);
  return run;
}

}  // namespace brevant::simulation
