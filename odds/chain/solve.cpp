// The chain solved group by group. A run leaves the group of its last reset balance L only
// by a recovering hit to a higher balance, which enters the next group at its one entry
// state (balance L', level 1), or by ending. So each group is solved once, from its entry,
// for the expected visits of its states; the visits give what leaves the group (to higher
// entries, or to final balances) and the expected spins spent in it. Groups taken in
// ascending L carry the probability of reaching each entry forward. Transitions are the
// run's own steps (run.hpp) on the run's own doubles, each result checked to lie exactly on
// the grid.
#include "odds/chain/solve.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace brevant::odds {
namespace {

// The chances of a miss, a street hit and a corner hit.
constexpr double kChance[3] = {17.0 / 37.0, 12.0 / 37.0, 8.0 / 37.0};
constexpr Cover kCovers[3] = {Cover::miss, Cover::street, Cover::corner};

// How often the checkpoint is called, in state updates.
constexpr uint64_t kCheckpointEvery = 1 << 15;
// Convergence: the estimated remaining error of the visits (1-norm) against their sum.
constexpr double kTolerance = 2e-15;
constexpr double kRoundingFloor = 1e-12;
constexpr int kMaximumSweeps = 1'000'000;

// What a transition leads to: a state of the group (>= 0) or a way out of it: a recovering
// hit to a higher balance (an entry, or the final state when the goal is reached) or an end.
inline int32_t exit_code(int64_t row_from_low, bool reset) {
  return -static_cast<int32_t>(1 + 2 * row_from_low + (reset ? 1 : 0));
}

class GroupSolver {
 public:
  GroupSolver(const ChainLayout& layout, double base_unit, const Checkpoint& checkpoint)
      : layout_(layout), checkpoint_(checkpoint), model_(layout.model), u_(base_unit) {
    const int64_t entries = layout.entries;
    const int64_t lowest = layout.threshold[1];
    first_row_ = lowest;
    const int64_t rows = std::max<int64_t>(entries - lowest, 0);
    offset_.resize(static_cast<std::size_t>(rows) + 1, 0);
    levels_.resize(static_cast<std::size_t>(rows), 0);
    for (int64_t r = 0; r < rows; ++r) {
      const int k = layout.levels_at(lowest + r);
      levels_[static_cast<std::size_t>(r)] = static_cast<uint8_t>(k);
      offset_[static_cast<std::size_t>(r) + 1] = offset_[static_cast<std::size_t>(r)] + static_cast<uint64_t>(k);
    }
    const auto largest = static_cast<std::size_t>(offset_.back());
    slot_state_.assign(largest, -1);
    previous_.assign(largest, 0.0);
  }

  // Solves the group entered at `entry`. Its mass `mass` is carried to the entries and final
  // balances it leads to.
  void solve(int64_t entry, double mass, std::vector<double>& entry_mass, std::vector<double>& final_mass,
             ChainResult& result) {
    explore(entry, result);
    build_predecessors();
    iterate(entry);
    // Carry the mass out.
    double spins = 0;
    for (std::size_t s = 0; s < rows_.size(); ++s) {
      const double visits = v_[s];
      spins += visits;
      for (int c = 0; c < 3; ++c) {
        const int32_t code = successors_[3 * s + static_cast<std::size_t>(c)];
        if (code >= 0) continue;
        const int32_t x = -code - 1;
        const int64_t row = layout_.row_low + x / 2;
        const bool reset = (x & 1) != 0;
        const double amount = mass * visits * kChance[c];
        if (reset && row < layout_.entries) {
          entry_mass[static_cast<std::size_t>(row)] += amount;
        } else {
          final_mass[static_cast<std::size_t>(row - layout_.row_low)] += amount;
        }
      }
    }
    result.expected_spins += mass * spins;
    result.states += rows_.size();
    remember(entry);
  }

 private:
  std::size_t slot(int64_t row, int level) const {
    return static_cast<std::size_t>(offset_[static_cast<std::size_t>(row - first_row_)]) +
           static_cast<std::size_t>(level - 1);
  }
  bool has_slot(int64_t row, int level) const {
    return row >= first_row_ && row < layout_.entries && level >= 1 &&
           level <= levels_[static_cast<std::size_t>(row - first_row_)];
  }

  int64_t checked_row(double balance) const {
    const auto row = layout_.row_of(balance);
    if (!row) throw OffGrid{};
    return *row;
  }

  // The states the group's entry reaches, in the order found, with their transitions.
  void explore(int64_t entry, ChainResult& result) {
    for (int32_t s : found_) slot_state_[static_cast<std::size_t>(s)] = -1;
    found_.clear();
    rows_.clear();
    level_of_.clear();
    successors_.clear();
    const double L = layout_.balance(entry);
    auto state_of = [&](int64_t row, int level) {
      const std::size_t sl = slot(row, level);
      int32_t& id = slot_state_[sl];
      if (id < 0) {
        id = static_cast<int32_t>(rows_.size());
        found_.push_back(static_cast<int32_t>(sl));
        rows_.push_back(row);
        level_of_.push_back(static_cast<uint8_t>(level));
      }
      return id;
    };
    state_of(entry, 1);
    ChainModel& m = model_;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      const int level = level_of_[i];
      result.highest_level = std::max(result.highest_level, level);
      RunState s{layout_.balance(rows_[i]), L, m.total_stake(level, u_), level};
      scheme::charge(m, s);
      for (int c = 0; c < 3; ++c) {
        RunState t = s;
        scheme::settle<scheme::kSimulator>(m, u_, kCovers[c], t);
        const int64_t row = checked_row(t.balance);
        int32_t code;
        if (t.last_balance > L) {
          code = exit_code(row - layout_.row_low, true);
        } else if (scheme::keeps_playing<scheme::kSimulator>(m, layout_.start, t)) {
          if (!has_slot(row, static_cast<int>(t.level))) throw OffGrid{};
          code = state_of(row, static_cast<int>(t.level));
        } else {
          result.highest_level = std::max<int>(result.highest_level, static_cast<int>(t.level));
          code = exit_code(row - layout_.row_low, false);
        }
        successors_.push_back(code);
      }
      if ((i & 0xfff) == 0) checkpoint_();
    }
  }

  void build_predecessors() {
    const std::size_t n = rows_.size();
    start_.assign(n + 1, 0);
    for (int32_t code : successors_) {
      if (code >= 0) ++start_[static_cast<std::size_t>(code) + 1];
    }
    for (std::size_t i = 0; i < n; ++i) start_[i + 1] += start_[i];
    predecessors_.resize(start_[n]);
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t s = 0; s < n; ++s) {
      for (uint32_t c = 0; c < 3; ++c) {
        const int32_t code = successors_[3 * s + c];
        if (code >= 0) predecessors_[fill[static_cast<std::size_t>(code)]++] = static_cast<uint32_t>(s) << 2 | c;
      }
    }
  }

  // Expected visits of every state from the entry: v = e + Q^T v, by symmetric Gauss-Seidel
  // sweeps started from the previous group's visits at the same depth below its entry.
  void iterate(int64_t entry) {
    const std::size_t n = rows_.size();
    v_.assign(n, 0.0);
    if (previous_entry_ >= 0) {
      for (std::size_t s = 0; s < n; ++s) {
        const int64_t row = previous_entry_ - (entry - rows_[s]);
        if (has_slot(row, level_of_[s]) && row <= previous_entry_) v_[s] = previous_[slot(row, level_of_[s])];
      }
    }
    double last_delta = 0, best_delta = 0;
    double rate = 1;
    int stalled = 0;
    uint64_t updates = 0;
    for (int sweep = 1; sweep <= kMaximumSweeps; ++sweep) {
      double delta = 0, total = 0;
      const bool forward = (sweep & 1) != 0;
      for (std::size_t j = 0; j < n; ++j) {
        const std::size_t t = forward ? j : n - 1 - j;
        double acc = t == 0 ? 1.0 : 0.0;
        double self = 0;
        for (uint32_t p = start_[t]; p < start_[t + 1]; ++p) {
          const uint32_t e = predecessors_[p];
          const std::size_t s = e >> 2;
          if (s == t) {
            self += kChance[e & 3];
          } else {
            acc += kChance[e & 3] * v_[s];
          }
        }
        const double x = self == 0 ? acc : acc / (1.0 - self);
        delta += std::fabs(x - v_[t]);
        v_[t] = x;
        total += x;
      }
      updates += n;
      if (updates >= kCheckpointEvery) {
        updates = 0;
        checkpoint_();
      }
      if (sweep > 1 && last_delta > 0) {
        const double ratio = delta / last_delta;
        rate = sweep > 3 ? std::max(ratio, 0.5 * (rate + ratio)) : ratio;
      }
      last_delta = delta;
      if (delta == 0) return;
      if (sweep >= 4 && rate < 1 && delta * rate / (1 - rate) <= kTolerance * total) return;
      // The rounding floor of the sweeps themselves: the changes stopped shrinking while tiny.
      if (sweep == 1 || delta < 0.9 * best_delta) {
        best_delta = delta;
        stalled = 0;
      } else if (++stalled >= 8 && delta <= kRoundingFloor * total) {
        return;
      }
    }
    throw std::runtime_error("the exact chain did not converge");
  }

  void remember(int64_t entry) {
    for (std::size_t i = 0; i < previous_slots_.size(); ++i) previous_[previous_slots_[i]] = 0.0;
    previous_slots_.clear();
    for (std::size_t s = 0; s < rows_.size(); ++s) {
      const std::size_t sl = slot(rows_[s], level_of_[s]);
      previous_[sl] = v_[s];
      previous_slots_.push_back(sl);
    }
    previous_entry_ = entry;
  }

  const ChainLayout& layout_;
  const Checkpoint& checkpoint_;
  ChainModel model_;
  double u_;
  int64_t first_row_ = 0;
  std::vector<uint64_t> offset_;  // per row from the lowest playable one: its first slot
  std::vector<uint8_t> levels_;   // per row: how many levels can be played there
  std::vector<int32_t> slot_state_;  // per slot of the group's grid: its state, or -1
  std::vector<int32_t> found_;       // the slots that hold a state
  std::vector<int64_t> rows_;        // per state: its balance row
  std::vector<uint8_t> level_of_;    // per state: its level
  std::vector<int32_t> successors_;  // per state: what a miss, a street hit, a corner hit lead to
  std::vector<uint32_t> start_, predecessors_;  // incoming transitions: state << 2 | outcome
  std::vector<double> v_;            // expected visits
  std::vector<double> previous_;     // the last group's visits, by slot
  std::vector<std::size_t> previous_slots_;
  int64_t previous_entry_ = -1;
};

ChainResult solve_on(const ChainLayout& layout, double base_unit, uint64_t memory_limit,
                     const Checkpoint& checkpoint) {
  const ChainSize size = layout.size();
  if (size.bytes > memory_limit) throw TooLarge{size};
  ChainResult result;
  result.starting_balance = layout.start.initial_balance;
  const double start = layout.start.initial_balance;
  if (!layout.plays || layout.entries == 0) {
    result.distribution.emplace_back(start, 1.0);
    ChainModel model = layout.model;
    const RunState first = scheme::first_state(model, layout.start);
    result.goal_probability = scheme::reached_goal(layout.start, first) ? 1.0 : 0.0;
    result.expected_final_balance = start;
    return result;
  }
  const auto rows = static_cast<std::size_t>(layout.row_high - layout.row_low + 1);
  std::vector<double> entry_mass(static_cast<std::size_t>(layout.entries), 0.0);
  std::vector<double> final_mass(rows, 0.0);
  entry_mass[0] = 1.0;
  GroupSolver groups(layout, base_unit, checkpoint);
  for (int64_t e = 0; e < layout.entries; ++e) {
    const double mass = entry_mass[static_cast<std::size_t>(e)];
    if (mass == 0) continue;
    groups.solve(e, mass, entry_mass, final_mass, result);
  }
  const double target = layout.start.initial_balance + layout.start.goal;
  for (std::size_t i = 0; i < rows; ++i) {
    const double p = final_mass[i];
    if (p == 0) continue;
    const double b = layout.balance(layout.row_low + static_cast<int64_t>(i));
    result.distribution.emplace_back(b, p);
    if (b >= target) result.goal_probability += p;
    if (b < start) result.below_start_probability += p;
    result.expected_final_balance += b * p;
  }
  return result;
}

}  // namespace

ChainResult solve_chain(const ChainInputs& inputs, uint64_t memory_limit, const Checkpoint& checkpoint) {
  const ChainLayout coarse(inputs);
  try {
    return solve_on(coarse, inputs.base_unit, memory_limit, checkpoint);
  } catch (const OffGrid&) {
    if (coarse.step == 1) throw;
  }
  // A balance off the coarse grid (a credit with a part below a cent): on the grid of cents.
  return solve_on(ChainLayout(inputs, 1), inputs.base_unit, memory_limit, checkpoint);
}

}  // namespace brevant::odds
