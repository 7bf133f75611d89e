// What a group sends out of itself, and how the groups' outflows, taken in ascending order of
// their entries, carry the probability of a run to its final balances and outcomes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "odds/chain/exit.hpp"
#include "odds/chain/solve.hpp"

namespace brevant::odds {

// One group's exits per unit of probability at its entry, the spins it spends there, the
// states it holds and the highest level it reaches (its stops included). And, for the scan's
// waits, the chance of a spin bet in the group after which the run plays on in it, by whether
// that spin missed or hit.
struct Outflow {
  std::vector<std::pair<Exit, double>> exits;
  double spins = 0;
  double on_after_miss = 0, on_after_hit = 0;
  uint64_t states = 0;
  int highest_level = 1;
};

// The probability of reaching each entry, and the final balances reached so far by each kind
// of exit.
class Carry {
 public:
  explicit Carry(const ChainLayout& layout)
      : layout_(layout), waits_(layout.table.scan), entry_mass_(static_cast<std::size_t>(layout.entries), 0.0) {
    for (auto& mass : final_mass_) mass.assign(static_cast<std::size_t>(layout.row_high - layout.row_low + 1), 0.0);
    if (!entry_mass_.empty()) entry_mass_[0] = 1.0;
  }

  double mass_at(int64_t entry) const { return entry_mass_[static_cast<std::size_t>(entry)]; }

  // The outflow of the group at `entry`, once every lower group has been carried.
  void add(int64_t entry, const Outflow& out) {
    const double mass = mass_at(entry);
    if (mass == 0) return;
    // Only hits reset, and a reset to an entry plays on there.
    double on_after_reset = 0;
    for (const auto& [exit, p] : out.exits) {
      const bool reset = exit.kind == Exit::Kind::reset;
      const int64_t row = reset ? entry + exit.rows : entry - exit.rows;
      if (reset && row < layout_.entries) {
        entry_mass_[static_cast<std::size_t>(row)] += mass * p;
        on_after_reset += p;
      } else {
        final_mass_[static_cast<std::size_t>(exit.kind)][static_cast<std::size_t>(row - layout_.row_low)] += mass * p;
      }
    }
    result_.expected_spins += mass * out.spins;
    table_spins_ += mass * (out.spins + waits_.after_miss * out.on_after_miss +
                            waits_.after_hit * (out.on_after_hit + on_after_reset));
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
    // The first pass's scan waits before the first bet: the chain is carried only for runs
    // that play.
    r.expected_table_spins = waits_.first + table_spins_;
    for (std::size_t i = 0; i < final_mass_[0].size(); ++i) {
      const int64_t row = layout_.row_low + static_cast<int64_t>(i);
      const double b = layout_.balance(row);
      double at_balance = 0;
      for (int kind = 0; kind < Exit::kKinds; ++kind) {
        const double p = final_mass_[static_cast<std::size_t>(kind)][i];
        if (p == 0) continue;
        const scheme::Outcome outcome = layout_.outcome(static_cast<Exit::Kind>(kind), row);
        r.outcome_probability[static_cast<std::size_t>(outcome)] += p;
        add_final(r.finals, b, outcome, p);
        at_balance += p;
      }
      if (at_balance == 0) continue;
      r.distribution.emplace_back(b, at_balance);
      if (b >= target) r.goal_probability += at_balance;
      if (b < start) r.below_start_probability += at_balance;
    }
    return r;
  }

 private:
  // Stops of different kinds at one balance may share its outcome: one entry each.
  static void add_final(std::vector<FinalBalance>& finals, double b, scheme::Outcome outcome, double p) {
    for (auto f = finals.rbegin(); f != finals.rend() && f->balance == b; ++f) {
      if (f->outcome == outcome) {
        f->probability += p;
        return;
      }
    }
    finals.push_back({b, p, outcome});
    // Within a balance, in the order of the outcomes.
    for (auto f = finals.end() - 1; f != finals.begin() && (f - 1)->balance == b && (f - 1)->outcome > f->outcome; --f) {
      std::iter_swap(f, f - 1);
    }
  }

  const ChainLayout& layout_;
  ScanWaits waits_;
  std::vector<double> entry_mass_;
  std::array<std::vector<double>, Exit::kKinds> final_mass_;
  double table_spins_ = 0;
  ChainResult result_;
};

}  // namespace brevant::odds
