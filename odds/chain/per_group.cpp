// The chain solved group by group. A run leaves the group of its last reset balance L only
// by a recovering hit to a higher balance, which enters that group at its one entry state
// (balance L', level 1), or by ending. So each group is solved once, from its entry, for the
// expected visits of its states; the visits give what leaves the group (to higher entries,
// or to final balances) and the expected spins spent in it. Groups taken in ascending L
// carry the probability of reaching each entry forward. Transitions are the run's own steps
// (strategy/scheme/progression.hpp) on the run's own doubles, each result checked to lie exactly on the grid.
#include "odds/chain/per_group.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <thread>

#include "odds/chain/exit.hpp"
#include "odds/chain/in_pair.hpp"
#include "odds/chain/outflow.hpp"
#include "odds/chain/sweep.hpp"

namespace brevant::odds {
namespace {

// The chances of a miss, a street hit and a corner hit.
constexpr double kChance[3] = {17.0 / 37.0, 12.0 / 37.0, 8.0 / 37.0};
constexpr Cover kCovers[3] = {Cover::miss, Cover::street, Cover::corner};

// How often a solver looks at the checkpoint (or the stop flag), in state updates.
constexpr uint64_t kCheckpointEvery = 1 << 15;
// Convergence: the estimated remaining error of the visits (1-norm), against their sum. The
// answers then agree with those of a solve to the sweeps' own rounding within about 1e-14
// (the benchmark case: 7e-15 in the goal probability, 1e-12 relative in the expected spins).
constexpr double kTolerance = 1e-13;
// Below this (against the sum) changes that stopped shrinking are the rounding of the
// sweeps themselves.
constexpr double kRoundingFloor = 1e-13;
constexpr int kMaximumSweeps = 1'000'000;
// Successive over-relaxation: the factor that converged fastest over the growth table's
// cases; the stopping rule below measures the rate actually reached.
constexpr double kRelaxation = 1.5;
// One sweep in this many sums its changes (an even number: measured sweeps go one way).
constexpr int kMeasureEvery = 4;
// Measured sweeps without progress before changes under kRoundingFloor count as rounding.
constexpr int kStalledMeasures = 3;
// Changes this many times the smallest measured mean the sweeps diverge.
constexpr double kDivergence = 1e6;

// What a transition leads to, as the int that Successor encodes: a state of the group
// (>= 0) or a way out of it, counted from the group's entry.
inline int32_t exit_code(Exit::Kind kind, int64_t rows) { return Successor::exit({kind, rows}).code(); }

// Lanes: the sweeps solve several groups at once, one value per group and state, so that
// every predecessor list and weight read serves all of them and the updates run as vectors.
using sweep::Extra;
using sweep::kLanes;
using sweep::kWidth;
using sweep::Lanes;

// What the last groups solved leave for a warm start: their visits by slot of the grid.
struct Previous {
  int64_t entry = -1;
  std::vector<double> values;  // visits by slot
  std::vector<std::size_t> slots;
};
struct History {
  Previous last, before;  // the group solved last, and the one before it
};

// Solves up to kLanes consecutive groups together. Each group is explored on its own, with
// the run's own steps; consecutive groups usually have the same transitions relative to
// their entries, the higher one reaching further down (its loss floor lies deeper below its
// entry), so the highest group's states and transitions serve them all and each lower group
// takes the part of them that it reaches (a mask keeps the rest of its values at zero).
// Every transition of every lower group is checked against the highest one's; where one
// differs (a balance whose rounding depends on where it lies), each group is solved alone.
class BatchSolver {
 public:
  BatchSolver(const ChainLayout& layout, double base_unit)
      : layout_(layout), model_(layout.model), u_(base_unit), first_row_(layout.threshold[1]) {
    const int64_t rows = std::max<int64_t>(layout.entries - first_row_, 0);
    offset_.resize(static_cast<std::size_t>(rows) + 1, 0);
    levels_.resize(static_cast<std::size_t>(rows), 0);
    for (int64_t r = 0; r < rows; ++r) {
      const int k = layout.levels_at(first_row_ + r);
      levels_[static_cast<std::size_t>(r)] = static_cast<uint8_t>(k);
      offset_[static_cast<std::size_t>(r) + 1] = offset_[static_cast<std::size_t>(r)] + static_cast<uint64_t>(k);
    }
    slot_state_.assign(static_cast<std::size_t>(offset_.back()), -1);
  }

  std::size_t slots() const { return static_cast<std::size_t>(offset_.back()); }

  // Solves the groups entered at [first, first + count), each per unit of mass at its entry;
  // `poll` is called every so often and may throw.
  template <class Poll>
  void solve(int64_t first, int count, Outflow* outs, const History& history, Poll&& poll) {
    count_ = count;
    for (int i = 0; i < count; ++i) {
      explore(first + i, outs[i], poll);
      Lane& lane = lanes_[i];
      lane.entry = first + i;
      lane.rows.swap(rows_);
      lane.levels.swap(level_of_);
      lane.successors.swap(successors_);
    }
    // slot_state_ numbers the states of the last group explored, the highest.
    if (!map_lanes()) {
      for (int i = 0; i < count; ++i) solve(first + i, 1, outs + i, history, poll);
      return;
    }
    // Over-relaxed sweeps converge fastest on every chain measured; plain Gauss-Seidel
    // sweeps (no relaxation) converge on every chain, since every state is left for good
    // sooner or later, and are the fallback.
    const Lane& master = lanes_[count - 1];
    build_predecessors(master.successors, kRelaxation);
    if (!iterate(history, poll)) {
      build_predecessors(master.successors, 1.0);
      if (!iterate(history, poll)) throw std::runtime_error("the exact chain did not converge");
    }
    for (int i = 0; i < count; ++i) outflow(i, outs[i]);
  }

  // Keeps a solved group's visits by slot for the next warm starts, if this solver holds
  // them (groups that were solved alone leave only the last one's).
  void remember(int64_t entry, History& history) const {
    int lane_index = 0;
    while (lane_index < count_ && lanes_[lane_index].entry != entry) ++lane_index;
    if (lane_index == count_) return;
    std::swap(history.last, history.before);
    Previous& p = history.last;
    p.values.resize(slots(), 0.0);
    for (std::size_t sl : p.slots) p.values[sl] = 0.0;
    p.slots.clear();
    const Lane& lane = lanes_[lane_index];
    for (std::size_t j = 0; j < lane.rows.size(); ++j) {
      const std::size_t sl = slot(lane.rows[j], lane.levels[j]);
      p.values[sl] = v_[static_cast<std::size_t>(lane.to_master[j])].x[lane_index];
      p.slots.push_back(sl);
    }
    p.entry = lane.entry;
  }

 private:
  struct Lane {
    int64_t entry = -1;
    std::vector<int64_t> rows;        // per state of the group, in its own depth order
    std::vector<uint8_t> levels;
    std::vector<int32_t> successors;  // a miss, a street hit, a corner hit
    std::vector<int32_t> to_master;   // per state: the same state in the highest group's numbering
  };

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
        layout_.settle(model_, u_, kCovers[c], t);
        const int64_t row = checked_row(t.balance);
        int32_t code;
        if (t.last_balance > L) {
          code = exit_code(Exit::Kind::reset, row - entry);
        } else if (const auto end = layout_.ending(t)) {
          out.highest_level = std::max<int>(out.highest_level, static_cast<int>(t.level));
          code = exit_code(*end, entry - row);
        } else {
          if (!has_slot(row, static_cast<int>(t.level))) throw OffGrid{};
          code = state_of(row, static_cast<int>(t.level));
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

  // Places every lower group's states among the highest group's, shifted by the difference of
  // their entries, and checks that each of their transitions is the highest group's: to the
  // same state, to the same recovering hit, or to an end that the highest group (whose floor
  // lies deeper) may still play on from. False when one differs.
  bool map_lanes() {
    Lane& master = lanes_[count_ - 1];
    master.to_master.resize(master.rows.size());
    for (std::size_t j = 0; j < master.rows.size(); ++j) master.to_master[j] = static_cast<int32_t>(j);
    for (int i = 0; i + 1 < count_; ++i) {
      Lane& lane = lanes_[i];
      const int64_t shift = master.entry - lane.entry;
      lane.to_master.resize(lane.rows.size());
      for (std::size_t j = 0; j < lane.rows.size(); ++j) {
        const int64_t row = lane.rows[j] + shift;
        if (!has_slot(row, lane.levels[j])) return false;
        const int32_t m = slot_state_[slot(row, lane.levels[j])];
        if (m < 0) return false;
        lane.to_master[j] = m;
      }
      for (std::size_t j = 0; j < lane.rows.size(); ++j) {
        const auto m = static_cast<std::size_t>(lane.to_master[j]);
        for (std::size_t c = 0; c < 3; ++c) {
          const int32_t code = lane.successors[3 * j + c];
          const int32_t theirs = master.successors[3 * m + c];
          if (code >= 0) {
            if (theirs != lane.to_master[static_cast<std::size_t>(code)]) return false;
            continue;
          }
          // Exits count from the entry, so the same exit has the same code in every group;
          // an end in the lower group may be a state of the higher one (its floor lies deeper),
          // or there an end at the table's limit rather than at the floor.
          const Exit mine = Successor::from_code(code).exit();
          if (mine.kind == Exit::Kind::reset) {
            if (theirs != code) return false;
          } else if (theirs < 0) {
            const Exit other = Successor::from_code(theirs).exit();
            if (!other.is_stop() || other.rows != mine.rows) return false;
          }
        }
      }
    }
    return true;
  }

  // Incoming transitions of every state, in the form the sweeps read them: kWidth fixed
  // places per state (unused ones point at a zero), each with its weight (chance, the
  // state's own loop and the relaxation folded in), so that an update has no loop and no
  // branch of its own; the few states with more predecessors, and the entry's unit source,
  // keep the rest in a short list of extras in state order. Each lane's mask says which
  // states belong to its group.
  void build_predecessors(const std::vector<int32_t>& successors, double relaxation) {
    relaxation_ = relaxation;
    const std::size_t n = successors.size() / 3;
    const auto zero = static_cast<int32_t>(n), one = static_cast<int32_t>(n + 1);
    std::vector<double>& loop = loop_;
    loop.assign(n, 1.0);
    for (std::size_t s = 0; s < n; ++s) {
      for (std::size_t c = 0; c < 3; ++c) {
        if (successors[3 * s + c] == static_cast<int32_t>(s)) loop[s] -= kChance[c];
      }
    }
    pred_.assign(kWidth * n, zero);
    weight_.assign(kWidth * n, 0.0);
    used_.assign(n, 0);
    extras_.clear();
    for (std::size_t s = 0; s < n; ++s) {
      for (std::size_t c = 0; c < 3; ++c) {
        const int32_t code = successors[3 * s + c];
        if (code < 0 || static_cast<std::size_t>(code) == s) continue;
        const auto t = static_cast<std::size_t>(code);
        const double w = relaxation * kChance[c] / loop[t];
        if (used_[t] < kWidth) {
          pred_[kWidth * t + used_[t]] = static_cast<int32_t>(s);
          weight_[kWidth * t + used_[t]] = w;
          ++used_[t];
        } else {
          extras_.push_back({code, static_cast<int32_t>(s), w});
        }
      }
    }
    extras_.push_back({0, one, relaxation / loop[0]});  // the unit entering at the entry
    std::stable_sort(extras_.begin(), extras_.end(), [](const Extra& a, const Extra& b) { return a.to < b.to; });
    mask_.assign(n, Lanes{});
    for (int i = 0; i < count_; ++i) {
      for (int32_t m : lanes_[i].to_master) mask_[static_cast<std::size_t>(m)].x[i] = 1.0;
    }
  }

  // One sweep over the states, forward or backward (see sweep.hpp).
  sweep::Sums relax(bool forward, bool measure) {
    const sweep::Arrays arrays{v_.data(), mask_.data(), pred_.data(), weight_.data(), extras_.data(),
                               extras_.size(), static_cast<int64_t>(mask_.size()), 1.0 - relaxation_};
    return sweep::relax(arrays, forward, measure);
  }

  // The expected visits of every state of every group from its entry, v = e + Q^T v, by
  // symmetric successive over-relaxation, started from the last groups' visits at the same
  // depth below their entries. Every kMeasureEvery sweeps one is measured; a lane's rate of
  // convergence per sweep follows from two measured sweeps in the same direction, and the
  // sweeps stop once every lane's rate puts its remaining error (1-norm) below kTolerance of
  // its visits' sum. False when the sweeps diverge.
  template <class Poll>
  bool iterate(const History& history, Poll& poll) {
    const std::size_t n = mask_.size();
    v_.assign(n + 2, Lanes{});
    for (int k = 0; k < kLanes; ++k) v_[n + 1].x[k] = 1.0;  // the source: the unit entering at the entry
    warm_start(history);
    struct Track {
      double last_delta = 0, best_delta = 0, rate = 1;
      int stalled = 0;
      bool done = false;
    };
    Track track[kLanes];
    for (int k = count_; k < kLanes; ++k) track[k].done = true;
    int measured = 0;
    uint64_t updates = 0;
    for (int sweep = 1; sweep <= kMaximumSweeps; ++sweep) {
      const bool forward = (sweep & 1) != 0;
      updates += n;
      if (updates >= kCheckpointEvery) {
        updates = 0;
        poll();
      }
      if (sweep % kMeasureEvery != 0) {
        (void)relax(forward, false);
        continue;
      }
      const auto [delta, total] = relax(forward, true);
      ++measured;
      bool all_done = true;
      for (int k = 0; k < count_; ++k) {
        Track& lane = track[k];
        const double d = delta.x[k];
        if (!std::isfinite(d)) return false;
        if (measured > 1 && lane.last_delta > 0) {
          const double ratio = std::pow(d / lane.last_delta, 1.0 / kMeasureEvery);
          lane.rate = measured > 2 ? 0.5 * (lane.rate + ratio) : ratio;
        }
        lane.last_delta = d;
        if (d == 0 || (measured >= 3 && lane.rate < 1 && d * lane.rate / (1 - lane.rate) <= kTolerance * total.x[k])) {
          lane.done = true;
        } else if (measured == 1 || d < 0.9 * lane.best_delta) {
          lane.best_delta = d;
          lane.stalled = 0;
        } else if (d > kDivergence * lane.best_delta) {
          return false;
        } else if (++lane.stalled >= kStalledMeasures && d <= kRoundingFloor * total.x[k]) {
          lane.done = true;
        }
        all_done = all_done && lane.done;
      }
      if (all_done) return true;
    }
    return false;
  }

  // From the two last groups solved: their visits at the same depth below the entry, carried
  // on linearly. Only a starting point: the sweeps converge from any.
  void warm_start(const History& history) {
    const Previous& last = history.last;
    const Previous& before = history.before;
    if (last.entry < 0) return;
    for (int i = 0; i < count_; ++i) {
      const Lane& lane = lanes_[i];
      const double ahead = static_cast<double>(lane.entry - last.entry);
      const double step = before.entry >= 0 ? static_cast<double>(last.entry - before.entry) : 0.0;
      for (std::size_t j = 0; j < lane.rows.size(); ++j) {
        const int level = lane.levels[j];
        const int64_t depth = lane.entry - lane.rows[j];
        const int64_t row = last.entry - depth;
        if (!has_slot(row, level)) continue;
        double guess = last.values[slot(row, level)];
        if (step > 0) {
          const int64_t earlier = before.entry - depth;
          if (has_slot(earlier, level)) {
            guess = std::max(0.0, guess + ahead / step * (guess - before.values[slot(earlier, level)]));
          }
        }
        v_[static_cast<std::size_t>(lane.to_master[j])].x[i] = guess;
      }
    }
  }

  // What a group sends out of itself, from its visits.
  void outflow(int i, Outflow& out) const {
    const Lane& lane = lanes_[i];
    out.exits.clear();
    out.spins = 0;
    out.on_after_miss = out.on_after_hit = 0;
    for (std::size_t j = 0; j < lane.rows.size(); ++j) {
      const double visits = v_[static_cast<std::size_t>(lane.to_master[j])].x[i];
      out.spins += visits;
      for (std::size_t c = 0; c < 3; ++c) {
        const int32_t code = lane.successors[3 * j + c];
        if (code < 0) {
          out.exits.emplace_back(Successor::from_code(code).exit(), visits * kChance[c]);
        } else {
          (kCovers[c] == Cover::miss ? out.on_after_miss : out.on_after_hit) += visits * kChance[c];
        }
      }
    }
    out.states = lane.rows.size();
  }

  const ChainLayout& layout_;
  ChainModel model_;
  double u_;
  int64_t first_row_;
  int count_ = 0;
  Lane lanes_[kLanes];
  std::vector<uint64_t> offset_;     // per row from the lowest playable one: its first slot
  std::vector<uint8_t> levels_;      // per row: how many levels can be played there
  std::vector<int32_t> slot_state_;  // per slot of the group's grid: its state, or -1
  std::vector<int32_t> found_;       // the slots that hold a state
  // The group being explored: per state its balance row, its level, its successors.
  std::vector<int64_t> rows_, scratch_rows_;
  std::vector<uint8_t> level_of_, scratch_levels_;
  std::vector<int32_t> successors_, scratch_successors_, renumber_;
  std::vector<int32_t> pred_;        // kWidth predecessors per state; n is a zero, n + 1 the source
  std::vector<double> weight_, loop_;
  std::vector<uint8_t> used_;
  std::vector<Extra> extras_;        // further predecessors and the source, by state
  std::vector<Lanes> mask_;          // per state: 1 in the lanes whose group holds it
  std::vector<Lanes> v_;             // the visits, then the zero and the source
  double relaxation_ = kRelaxation;
};

}  // namespace

void solve_per_group(const ChainLayout& layout, Carry& carried, const Checkpoint& checkpoint) {
  const double base_unit = layout.model.base_unit();
  auto carry = [&](int64_t entry, const Outflow& out) { carried.add(entry, out); };
  const auto began = std::chrono::steady_clock::now();
  Progress progress{0, layout.entries, 0.0};
  auto poll = [&] {
    progress.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    checkpoint(progress);
  };

  // Two batches of kLanes groups at a time, the higher one on a helper thread: each group is
  // solved per unit of mass at its entry, then the outflows are carried in ascending order,
  // the lower first (it may feed the higher). Only the calling thread calls the checkpoint,
  // also while it waits for the helper; the helper stops on a flag. The two highest groups solved warm-start the next batches.
  BatchSolver mine(layout, base_unit), helpers(layout, base_unit);
  Outflow mine_out[kLanes], helpers_out[kLanes];
  History history;
  for (int64_t e = 0; e < layout.entries; e += 2 * kLanes) {
    const int mine_count = static_cast<int>(std::min<int64_t>(kLanes, layout.entries - e));
    const int helpers_count = static_cast<int>(std::clamp<int64_t>(layout.entries - e - kLanes, 0, kLanes));
    in_pair(
        helpers_count > 0,
        [&] {
          progress.groups_done = e;
          mine.solve(e, mine_count, mine_out, history, poll);
        },
        [&](auto& stop_poll) { helpers.solve(e + kLanes, helpers_count, helpers_out, history, stop_poll); },
        poll);
    for (int i = 0; i < mine_count; ++i) carry(e + i, mine_out[i]);
    for (int i = 0; i < helpers_count; ++i) carry(e + kLanes + i, helpers_out[i]);
    // The two highest groups of this round, in ascending order.
    for (int back = 2; back >= 1; --back) {
      const int index = mine_count + helpers_count - back;
      if (index < 0) continue;
      if (index < mine_count) {
        mine.remember(e + index, history);
      } else {
        helpers.remember(e + index, history);
      }
    }
  }
}

}  // namespace brevant::odds
