// Where the states of the exact chain lie: the balances a run can hold, on a grid of a
// fixed number of cents that every computed balance is checked against; the lowest balance
// at which each level can be played; and, from these alone, how many states the chain
// takes and how many bytes solving it needs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "odds/chain/exit.hpp"
#include "odds/chain/model.hpp"
#include "odds/table/scan_waits.hpp"

namespace brevant::odds {

// Where a run is played. The simulator plays at no table. At a table the live driver plays it:
// a hit's credit is what the table pays out, in cents, and when the table has a limit a sixth of
// the next stake must stay within it for play to go on. The scan before each bet waits through
// spins of the table, which change nothing of the run but the time it takes.
struct Table {
  bool live = false;
  std::optional<double> limit;  // only at a table
  ScanWaits scan{};
};

// The four amounts of a run as doubles, as given (not yet rounded), and where it is played.
struct ChainInputs {
  double base_unit, initial_balance, goal, max_loss;
  Table table{};
};

using RunStart = scheme::RunStart<double>;
using RunState = scheme::RunState<double>;

struct ChainSize {
  uint64_t states;  // chain states the grid holds, the figure a solve reports (saturating)
  uint64_t bytes;   // memory the solve needs at its peak (saturating)
};

// Thrown when the grid cannot hold the chain: a balance off the grid, or a level beyond the
// model's exact range to be solved (only reached by chains far larger than any memory).
struct OffGrid {};

class ChainLayout {
 public:
  // `step_cents` 0 chooses the coarsest grid the stakes and credits allow.
  ChainLayout(const ChainInputs& inputs, int64_t step_cents = 0);

  ChainModel model;
  Table table;
  RunStart start;
  int64_t step = 1;     // grid step, in cents
  int64_t origin = 0;   // the starting balance, in cents: row 0
  int64_t row_low = 0, row_high = 0;  // every balance a run can hold lies in rows [row_low, row_high]
  int64_t entries = 0;  // group entries: rows [0, entries), the balances below the goal
  int highest_level = 0;             // the highest level at which a spin can be played
  std::vector<int64_t> threshold;    // threshold[k]: the lowest row where level k can be played
  bool plays = false;                // whether the first spin is played at all
  // Whether every level a run can reach is within the model's exact range: where not (only
  // for chains far beyond any memory), the layout still tells the size but the chain is not solved.
  bool exact_levels = true;
  // At a table with a limit: the lowest level whose stake is over it by a sixth (0 when no level
  // the run can reach is), and the lowest row at which that stake would still fit above the loss
  // floor: a miss at the level below it ends the run at the table's limit from that row on, at
  // the loss floor below it. Levels only rise one at a time, so no run reaches a higher level.
  int limit_level = 0;
  static constexpr int64_t kNoRow = INT64_MAX / 4;
  int64_t limit_threshold = kNoRow;

  // The run's steps, by its policy: the credit of a hit and the level step after a spin.
  template <class Model, class Amount>
  void settle(Model& m, const Amount& base_unit, Cover cover, scheme::RunState<Amount>& s) const {
    if (table.live) {
      scheme::settle<scheme::kLive>(m, base_unit, cover, s);
    } else {
      scheme::settle<scheme::kSimulator>(m, base_unit, cover, s);
    }
  }
  // Whether the run plays a spin from `s`: the run's tests before every spin, in their order.
  bool keeps_playing(const RunState& s) const;
  // How the run ends at a state that a spin without a reset led to (its balance lies below the
  // goal): nullopt while it plays on; else a stop at the loss floor, or at the table's limit.
  std::optional<Exit::Kind> ending(const RunState& s) const;
  // The kind of a stop at the loss floor with the stake of `level`.
  Exit::Kind floor_stop(int level) const;
  // The outcome of a run that ends at `row` by an exit of `kind` (a reset: at the goal).
  scheme::Outcome outcome(Exit::Kind kind, int64_t row) const;
  // The outcome of a run that plays no spin.
  scheme::Outcome outcome_unplayed() const;

  double balance(int64_t row) const { return static_cast<double>(origin + row * step) / 100.0; }
  // The row of a balance the run computed; nullopt when it is not exactly on the grid.
  std::optional<int64_t> row_of(double balance) const;
  // The chain states of the group entered at `entry_row`: every (row, level) at which a
  // spin can be played, from the lowest playable row up to the entry.
  uint64_t group_states(int64_t entry_row) const;
  // The first state of a playable row, counted from the lowest playable row: rows below
  // `row` hold this many states.
  uint64_t states_below(int64_t row) const;
  int levels_at(int64_t row) const;  // how many levels can be played at this row
  // The states, and the bytes at the fewest solver threads (kFewestThreads): the least a solve
  // needs, which a memory bound is held against.
  ChainSize size() const;
  // The bytes the shared graph's solve on `threads` threads allocates at its peak (saturating),
  // where a group has at most `exits` exits (known once the graph is explored; the outflows of
  // kFewestThreads threads lie within the room per state, as measured). Only the shared graph's
  // solve takes more threads than kFewestThreads; the per-group path takes two.
  uint64_t shared_bytes(int threads, uint64_t exits) const;
  // The threads the shared graph's solve takes: as many as `cores`, fewer where `memory_limit`
  // has no room for their workspaces and outflows, never fewer than kFewestThreads (size() is
  // held against the bound).
  int solver_threads(uint64_t memory_limit, unsigned cores, uint64_t exits) const;
  // The shared graph's schedule (solve.cpp): the first kColdBatches batches start from zero,
  // those up to kStartDistance from batch 0, every later one from the batch kStartDistance
  // below, and where there is one, on the line through it and the batch kSlopeDistance below
  // that; more threads than kStartDistance would only wait.
  static constexpr int64_t kColdBatches = 8;
  static constexpr int64_t kStartDistance = 12;
  static constexpr int64_t kSlopeDistance = 6;
  static constexpr int kFewestThreads = 2;
  static constexpr int kMostThreads = static_cast<int>(kStartDistance);
  // The outflows kept: those of the batches begun past the last one carried, fewer than twice
  // the threads.
  static constexpr uint64_t kOutflowBatchesPerThread = 2;
  // The solve's time within `memory_limit` on `cores` predicted from the states and the rates measured
  // (bench/bench_odds.py --parts growth), in seconds. Per state, for the shared graph (its
  // iterations stay flat as the groups grow): a thread's work divided among the threads, plus
  // what each thread more adds by contending for the caches and the memory the others use too
  // (measured on eight cores at 79 million states, the process held to 1, 2, 4 and 8 of them:
  // 9.24e-8 s, 4.36e-8, 2.33e-8 and 1.34e-8 to 1.51e-8; the fit is within 5 % of each). For the per-group
  // path (two threads) a rate that grows with the mean group, as its sweeps do.
  double predicted_seconds(uint64_t memory_limit, unsigned cores) const;
  static constexpr double kSharedSecondsPerState = 8.9e-8;       // one thread's, divided among the threads
  static constexpr double kSharedContentionPerThread = 4e-10;   // per state and thread
  static constexpr double kSweepSecondsPerState = 3.4e-7;  // at a mean group of kSweepGroup
  static constexpr double kSweepGroup = 1e4;
  static constexpr double kSweepGrowth = 1.2;

  // Whether the groups are solved on one explored graph (solve.cpp): where there are at least
  // kSharedGraphGroups groups, or from kSharedGraphFrom states in the highest group on. With
  // five batches and more, the shared graph's solve took 0.13 to 0.98 of the per-group path's
  // time on two cores (groups of 240 to 20,000 states; where the loss limit is a fiftieth of the
  // goal or less and the groups grow from a few states to 11,000, 0.56 to 0.75), and 0.2 to 0.5
  // on eight, where it takes every core and the per-group path two. With fewer groups it took up to 2.1 times as long
  // below 13,000 states, and from there on less, as the per-group path's sweeps grow with the
  // groups (at 13,400 states 0.7 of its time, at 42,000 0.15). The choice depends on the
  // amounts alone, so the figures do not depend on the machine.
  static constexpr int64_t kSharedGraphGroups = 40;
  static constexpr uint64_t kSharedGraphFrom = 13000;
  bool shares_graph() const {
    return plays && entries > 0 && (entries >= kSharedGraphGroups || group_states(entries - 1) >= kSharedGraphFrom);
  }

  // Bytes per state of the highest group, per balance row and fixed, that a solve allocates.
  // The per-group path (per_group.cpp): two solvers (two threads), each holding four groups
  // as explored (per group and state about 46 bytes, vectors that grow by push_back counted
  // at twice their size, and 32 for the group's outflow) and the arrays its sweeps read
  // (about 230 bytes: an explored group being ordered, the predecessors with their weights,
  // four lanes of visits and of masks); 48 more for the visits that warm-start the next
  // groups. The shared graph (graph.cpp, group_solver.cpp): the graph as explored and
  // ordered (about 150), the multigrid's shape (about 294 over all its levels, with each
  // state's place on the finest level and the state at each place, and the finest level's
  // chances in floats for the cycle's sweeps; and at most 13 for its stretches, one of 160
  // bytes for every 16 places or more, where nearly all are far longer), 190 of room for the allocator, and a workspace
  // per thread of 912 as allocated (GMRES's 13 basis vectors and 12 preconditioned vectors
  // of eight lanes of floats, its product in floats, the cycle's solutions and right-hand
  // sides on the coarser levels in floats, the visits in doubles by place; on zeroed pages, so that what a
  // solve touches, the resident memory, is less: the restarts rarely use more than four basis
  // vectors), and the visits by place kept for batches to start from (at most kStartDistance +
  // kSlopeDistance + 1 of them, and one a thread makes at its batch's end), 8 bytes each.
  static constexpr uint64_t kBytesPerState = 2 * (4 * 78 + 230) + 48;
  static constexpr uint64_t kSharedBytesPerState = 150 + 294 + 13 + 190 + 8 * (kStartDistance + kSlopeDistance + 1);
  static constexpr uint64_t kWorkspaceBytesPerState = 912 + 8;  // per thread
  static constexpr uint64_t kBytesPerRow = 40 + 8 * (Exit::kKinds - 1);
  // Per thread of the shared graph's solve and balance row: its outflows' arrays by exit, one for
  // each of a batch's eight lanes; and per exit of an outflow kept (an exit and its chance).
  static constexpr uint64_t kSolverBytesPerRow = 8 * 8 * Exit::kKinds;
  static constexpr uint64_t kBytesPerExit = 24;
  static constexpr uint64_t kFixedBytes = 1 << 16;
};

}  // namespace brevant::odds
