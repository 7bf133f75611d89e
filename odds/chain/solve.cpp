// The chain solved group by group. A run leaves the group of its last reset balance L only
// by a recovering hit to a higher balance, which enters that group at its one entry state
// (balance L', level 1), or by ending. So each group is solved once, from its entry, for the
// expected visits of its states; the visits give what leaves the group (to higher entries,
// or to final balances) and the expected spins spent in it. Groups taken in ascending L
// carry the probability of reaching each entry forward. Transitions are the run's own steps
// (run.hpp) on the run's own doubles, each result checked to lie exactly on the grid.
#include "odds/chain/solve.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <thread>

namespace brevant::odds {
namespace {

// The chances of a miss, a street hit and a corner hit.
constexpr double kChance[3] = {17.0 / 37.0, 12.0 / 37.0, 8.0 / 37.0};
constexpr Cover kCovers[3] = {Cover::miss, Cover::street, Cover::corner};

// How often a solver looks at the checkpoint (or the stop flag), in state updates.
constexpr uint64_t kCheckpointEvery = 1 << 15;
// Convergence: the estimated remaining error of the visits (1-norm), against their sum.
constexpr double kTolerance = 1e-15;
// Below this (against the sum) changes that stopped shrinking are the rounding of the
// sweeps themselves.
constexpr double kRoundingFloor = 1e-13;
constexpr int kMaximumSweeps = 1'000'000;
// Successive over-relaxation: the factor that converged fastest over the growth table's
// cases; the stopping rule below measures the rate actually reached.
constexpr double kRelaxation = 1.5;

struct Stopped {};

// What a transition leads to: a state of the group (>= 0) or a way out of it: a recovering
// hit to a higher balance (an entry, or the final state when the goal is reached) or an end.
inline int32_t exit_code(int64_t row_from_low, bool reset) {
  return -static_cast<int32_t>(1 + 2 * row_from_low + (reset ? 1 : 0));
}

// What one group sends out of itself, per unit of mass at its entry.
struct Outflow {
  std::vector<std::pair<int32_t, double>> exits;  // (exit code, probability)
  double spins = 0;
  uint64_t states = 0;
  int highest_level = 1;
};

class GroupSolver {
 public:
  GroupSolver(const ChainLayout& layout, double base_unit)
      : layout_(layout), model_(layout.model), u_(base_unit), first_row_(layout.threshold[1]) {
    const int64_t rows = std::max<int64_t>(layout.entries - first_row_, 0);
    offset_.resize(static_cast<std::size_t>(rows) + 1, 0);
    levels_.resize(static_cast<std::size_t>(rows), 0);
    for (int64_t r = 0; r < rows; ++r) {
      const int k = layout.levels_at(first_row_ + r);
      levels_[static_cast<std::size_t>(r)] = static_cast<uint8_t>(k);
      offset_[static_cast<std::size_t>(r) + 1] = offset_[static_cast<std::size_t>(r)] + static_cast<uint64_t>(k);
    }
    const auto largest = static_cast<std::size_t>(offset_.back());
    slot_state_.assign(largest, -1);
    for (auto& p : previous_) p.values.assign(largest, 0.0);
  }

  // Solves the group entered at `entry`; `poll` is called every so often and may throw.
  template <class Poll>
  void solve(int64_t entry, Outflow& out, Poll&& poll) {
    explore(entry, out, poll);
    build_predecessors();
    iterate(entry, poll);
    out.exits.clear();
    out.spins = 0;
    for (std::size_t s = 0; s < rows_.size(); ++s) {
      const double visits = v_[s];
      out.spins += visits;
      for (std::size_t c = 0; c < 3; ++c) {
        const int32_t code = successors_[3 * s + c];
        if (code < 0) out.exits.emplace_back(code, visits * kChance[c]);
      }
    }
    out.states = rows_.size();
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

  // The states the group's entry reaches, with their transitions.
  template <class Poll>
  void explore(int64_t entry, Outflow& out, Poll& poll) {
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
    out.highest_level = 1;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      const int level = level_of_[i];
      out.highest_level = std::max(out.highest_level, level);
      RunState s{layout_.balance(rows_[i]), L, model_.total_stake(level, u_), level};
      scheme::charge(model_, s);
      for (int c = 0; c < 3; ++c) {
        RunState t = s;
        scheme::settle<scheme::kSimulator>(model_, u_, kCovers[c], t);
        const int64_t row = checked_row(t.balance);
        int32_t code;
        if (t.last_balance > L) {
          code = exit_code(row - layout_.row_low, true);
        } else if (scheme::keeps_playing<scheme::kSimulator>(model_, layout_.start, t)) {
          if (!has_slot(row, static_cast<int>(t.level))) throw OffGrid{};
          code = state_of(row, static_cast<int>(t.level));
        } else {
          out.highest_level = std::max<int>(out.highest_level, static_cast<int>(t.level));
          code = exit_code(row - layout_.row_low, false);
        }
        successors_.push_back(code);
      }
      if ((i & 0xfff) == 0xfff) poll();
    }
    order_by_depth(entry);
  }

  // Renumbers the states by depth below the entry (the entry first), levels ascending within
  // a balance: the order in which the sweeps converge fastest.
  void order_by_depth(int64_t entry) {
    const std::size_t n = rows_.size();
    renumber_.resize(n);
    std::size_t next = 0;
    for (int64_t row = entry; row >= first_row_; --row) {
      const int top = levels_[static_cast<std::size_t>(row - first_row_)];
      for (int level = 1; level <= top; ++level) {
        int32_t& id = slot_state_[slot(row, level)];
        if (id < 0) continue;
        renumber_[static_cast<std::size_t>(id)] = static_cast<int32_t>(next);
        id = static_cast<int32_t>(next);
        scratch_rows_.resize(n);
        scratch_levels_.resize(n);
        scratch_rows_[next] = row;
        scratch_levels_[next] = static_cast<uint8_t>(level);
        ++next;
      }
    }
    scratch_successors_.resize(3 * n);
    for (std::size_t s = 0; s < n; ++s) {
      for (std::size_t c = 0; c < 3; ++c) {
        const int32_t code = successors_[3 * s + c];
        scratch_successors_[3 * static_cast<std::size_t>(renumber_[s]) + c] =
            code >= 0 ? renumber_[static_cast<std::size_t>(code)] : code;
      }
    }
    rows_.swap(scratch_rows_);
    level_of_.swap(scratch_levels_);
    successors_.swap(scratch_successors_);
  }

  // Incoming transitions of every state with their chances; a state's own loop goes into
  // the factor of its update instead.
  void build_predecessors() {
    const std::size_t n = rows_.size();
    start_.assign(n + 1, 0);
    scale_.assign(n, 1.0);
    for (std::size_t s = 0; s < n; ++s) {
      for (std::size_t c = 0; c < 3; ++c) {
        const int32_t code = successors_[3 * s + c];
        if (code < 0) continue;
        if (static_cast<std::size_t>(code) == s) {
          scale_[s] -= kChance[c];
        } else {
          ++start_[static_cast<std::size_t>(code) + 1];
        }
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      start_[i + 1] += start_[i];
      scale_[i] = 1.0 / scale_[i];
    }
    from_.resize(start_[n]);
    chance_.resize(start_[n]);
    fill_.assign(start_.begin(), start_.end() - 1);
    for (std::size_t s = 0; s < n; ++s) {
      for (std::size_t c = 0; c < 3; ++c) {
        const int32_t code = successors_[3 * s + c];
        if (code < 0 || static_cast<std::size_t>(code) == s) continue;
        const uint32_t at = fill_[static_cast<std::size_t>(code)]++;
        from_[at] = static_cast<uint32_t>(s);
        chance_[at] = kChance[c];
      }
    }
  }

  // The expected visits of every state from the entry, v = e + Q^T v, by symmetric
  // successive over-relaxation, started from the last groups' visits at the same depth below
  // their entries. The sweeps stop when the measured rate of convergence puts the remaining
  // error (1-norm) below kTolerance of the visits' sum.
  template <class Poll>
  void iterate(int64_t entry, Poll& poll) {
    const std::size_t n = rows_.size();
    v_.assign(n, 0.0);
    warm_start(entry);
    double last_delta = 0, best_delta = 0, rate = 1;
    int stalled = 0;
    uint64_t updates = 0;
    for (int sweep = 1; sweep <= kMaximumSweeps; ++sweep) {
      double delta = 0, total = 0;
      const bool forward = (sweep & 1) != 0;
      for (std::size_t j = 0; j < n; ++j) {
        const std::size_t t = forward ? j : n - 1 - j;
        double acc = t == 0 ? 1.0 : 0.0;
        for (uint32_t p = start_[t], end = start_[t + 1]; p < end; ++p) acc += chance_[p] * v_[from_[p]];
        const double old = v_[t];
        const double x = old + kRelaxation * (acc * scale_[t] - old);
        delta += std::fabs(x - old);
        v_[t] = x;
        total += x;
      }
      updates += n;
      if (updates >= kCheckpointEvery) {
        updates = 0;
        poll();
      }
      if (sweep > 1 && last_delta > 0) {
        const double ratio = delta / last_delta;
        rate = sweep > 3 ? 0.5 * (rate + ratio) : ratio;
      }
      last_delta = delta;
      if (delta == 0) return;
      if (sweep >= 4 && rate < 1 && delta * rate / (1 - rate) <= kTolerance * total) return;
      if (sweep == 1 || delta < 0.9 * best_delta) {
        best_delta = delta;
        stalled = 0;
      } else if (++stalled >= 8 && delta <= kRoundingFloor * total) {
        return;
      }
    }
    throw std::runtime_error("the exact chain did not converge");
  }

  // From the two last groups solved: their visits at the same depth below the entry, carried
  // on linearly. Only a starting point: the sweeps converge from any.
  void warm_start(int64_t entry) {
    const Previous& last = previous_[0];
    const Previous& before = previous_[1];
    if (last.entry < 0) return;
    for (std::size_t s = 0; s < rows_.size(); ++s) {
      const int level = level_of_[s];
      const int64_t depth = entry - rows_[s];
      const int64_t row = last.entry - depth;
      if (!has_slot(row, level)) continue;
      double guess = last.values[slot(row, level)];
      if (before.entry >= 0 && last.entry - before.entry == entry - last.entry) {
        const int64_t earlier = before.entry - depth;
        if (has_slot(earlier, level)) guess = std::max(0.0, 2 * guess - before.values[slot(earlier, level)]);
      }
      v_[s] = guess;
    }
  }

  void remember(int64_t entry) {
    std::swap(previous_[0], previous_[1]);
    Previous& p = previous_[0];
    for (std::size_t sl : p.slots) p.values[sl] = 0.0;
    p.slots.clear();
    for (std::size_t s = 0; s < rows_.size(); ++s) {
      const std::size_t sl = slot(rows_[s], level_of_[s]);
      p.values[sl] = v_[s];
      p.slots.push_back(sl);
    }
    p.entry = entry;
  }

  const ChainLayout& layout_;
  ChainModel model_;
  double u_;
  int64_t first_row_;
  std::vector<uint64_t> offset_;     // per row from the lowest playable one: its first slot
  std::vector<uint8_t> levels_;      // per row: how many levels can be played there
  std::vector<int32_t> slot_state_;  // per slot of the group's grid: its state, or -1
  std::vector<int32_t> found_;       // the slots that hold a state
  std::vector<int64_t> rows_, scratch_rows_;          // per state: its balance row
  std::vector<uint8_t> level_of_, scratch_levels_;    // per state: its level
  std::vector<int32_t> successors_, scratch_successors_, renumber_;  // a miss, a street hit, a corner hit
  std::vector<uint32_t> start_, fill_, from_;          // incoming transitions
  std::vector<double> chance_, scale_, v_;
  struct Previous {
    int64_t entry = -1;
    std::vector<double> values;  // visits by slot
    std::vector<std::size_t> slots;
  };
  Previous previous_[2];
};

ChainResult solve_on(const ChainLayout& layout, double base_unit, uint64_t memory_limit,
                     const Checkpoint& checkpoint) {
  const ChainSize size = layout.size();
  if (size.bytes > memory_limit) throw TooLarge{size};
  ChainResult result;
  const double start = layout.start.initial_balance;
  result.starting_balance = start;
  if (!layout.plays || layout.entries == 0) {
    ChainModel model = layout.model;
    const RunState first = scheme::first_state(model, layout.start);
    result.distribution.emplace_back(start, 1.0);
    result.goal_probability = scheme::reached_goal(layout.start, first) ? 1.0 : 0.0;
    result.expected_final_balance = start;
    return result;
  }
  const auto rows = static_cast<std::size_t>(layout.row_high - layout.row_low + 1);
  std::vector<double> entry_mass(static_cast<std::size_t>(layout.entries), 0.0);
  std::vector<double> final_mass(rows, 0.0);
  entry_mass[0] = 1.0;

  auto carry = [&](int64_t entry, const Outflow& out) {
    const double mass = entry_mass[static_cast<std::size_t>(entry)];
    if (mass == 0) return;
    for (const auto& [code, p] : out.exits) {
      const int32_t x = -code - 1;
      const int64_t row = layout.row_low + x / 2;
      if ((x & 1) != 0 && row < layout.entries) {
        entry_mass[static_cast<std::size_t>(row)] += mass * p;
      } else {
        final_mass[static_cast<std::size_t>(row - layout.row_low)] += mass * p;
      }
    }
    result.expected_spins += mass * out.spins;
    result.states += out.states;
    result.highest_level = std::max(result.highest_level, out.highest_level);
  };

  // Two groups at a time, one on a helper thread: each is solved per unit of mass at its
  // entry, then their outflows are carried in ascending order, the lower first (it may feed
  // the higher). Only the calling thread calls the checkpoint; the helper stops on a flag.
  GroupSolver mine(layout, base_unit), helpers(layout, base_unit);
  Outflow first_out, second_out;
  std::atomic<bool> stop{false};
  for (int64_t e = 0; e < layout.entries; e += 2) {
    const bool pair = e + 1 < layout.entries;
    std::exception_ptr helper_error;
    std::thread helper;
    if (pair) {
      helper = std::thread([&, e] {
        try {
          helpers.solve(e + 1, second_out, [&] {
            if (stop.load(std::memory_order_relaxed)) throw Stopped{};
          });
        } catch (const Stopped&) {
        } catch (...) {
          helper_error = std::current_exception();
        }
      });
    }
    try {
      if (entry_mass[static_cast<std::size_t>(e)] != 0) mine.solve(e, first_out, checkpoint);
    } catch (...) {
      stop = true;
      if (helper.joinable()) helper.join();
      throw;
    }
    if (helper.joinable()) helper.join();
    if (helper_error) std::rethrow_exception(helper_error);
    if (entry_mass[static_cast<std::size_t>(e)] != 0) carry(e, first_out);
    if (pair) carry(e + 1, second_out);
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
