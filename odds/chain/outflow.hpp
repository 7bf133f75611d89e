// What a group sends out of itself, and how the groups' outflows, taken in ascending order of
// their entries, carry the probability of a run to its final balances.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "odds/chain/exit.hpp"
#include "odds/chain/solve.hpp"

namespace brevant::odds {

// One group's exits per unit of probability at its entry, the spins it spends there, the
// states it holds and the highest level it reaches (its stops included).
struct Outflow {
  std::vector<std::pair<Exit, double>> exits;
  double spins = 0;
  uint64_t states = 0;
  int highest_level = 1;
};

// The probability of reaching each entry, and the final balances reached so far.
class Carry {
 public:
  explicit Carry(const ChainLayout& layout)
      : layout_(layout),
        entry_mass_(static_cast<std::size_t>(layout.entries), 0.0),
        final_mass_(static_cast<std::size_t>(layout.row_high - layout.row_low + 1), 0.0) {
    if (!entry_mass_.empty()) entry_mass_[0] = 1.0;
  }

  double mass_at(int64_t entry) const { return entry_mass_[static_cast<std::size_t>(entry)]; }

  // The outflow of the group at `entry`, once every lower group has been carried.
  void add(int64_t entry, const Outflow& out) {
    const double mass = mass_at(entry);
    if (mass == 0) return;
    for (const auto& [exit, p] : out.exits) {
      const bool reset = exit.kind == Exit::Kind::reset;
      const int64_t row = reset ? entry + exit.rows : entry - exit.rows;
      if (reset && row < layout_.entries) {
        entry_mass_[static_cast<std::size_t>(row)] += mass * p;
      } else {
        final_mass_[static_cast<std::size_t>(row - layout_.row_low)] += mass * p;
      }
    }
    result_.expected_spins += mass * out.spins;
    result_.states_reached += out.states;
    result_.highest_level = std::max(result_.highest_level, out.highest_level);
  }

  // The figures, from the final balances.
  ChainResult finish() {
    ChainResult r = result_;
    const double start = layout_.start.initial_balance;
    // The goal line in cents, as the run compares it.
    const double target = scheme::goal_line(layout_.model, layout_.start);
    r.starting_balance = start;
    for (std::size_t i = 0; i < final_mass_.size(); ++i) {
      const double p = final_mass_[i];
      if (p == 0) continue;
      const double b = layout_.balance(layout_.row_low + static_cast<int64_t>(i));
      r.distribution.emplace_back(b, p);
      if (b >= target) r.goal_probability += p;
      if (b < start) r.below_start_probability += p;
    }
    return r;
  }

 private:
  const ChainLayout& layout_;
  std::vector<double> entry_mass_, final_mass_;
  ChainResult result_;
};

}  // namespace brevant::odds
