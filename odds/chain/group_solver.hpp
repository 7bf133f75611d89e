// The visits of a batch of groups of one explored graph, each from its entry: v = e + Q^T v
// over the group's block, solved for several groups at once (one vector lane each) by
// restarted flexible GMRES (the visits and each restart's true residual in doubles, its basis
// in floats), preconditioned with an aggregation multigrid in floats.
// The multigrid is built once per graph, on the highest group (aggregates of eight depths of
// one level, then of two, down to a few states), and serves every group; each batch's own
// blocks and transitions are taken on the finest level.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/native/zeroed.hpp"
#include "odds/chain/graph.hpp"

namespace brevant::odds::groups {

// Eight groups a batch: eight lanes of the cycles' floats fill one AVX2 register, so a cycle
// costs about what one of four lanes of doubles did, for twice the groups.
inline constexpr int kLanes = 8;

struct alignas(8 * kLanes) Lanes {
  double x[kLanes];
};
// Values by state, one per lane: zero where nothing was written.
using LaneArray = native::ZeroedVector<Lanes>;

// The groups of one batch: up to kLanes consecutive entries.
struct Batch {
  int64_t first = 0;
  int count = 0;
};

// How a solve went, per lane: GMRES iterations (each one multigrid cycle and one product)
// and the final residual's norm against the entry's unit.
struct SolveReport {
  int iterations = 0;
  double residual[kLanes] = {};
  bool converged = false;
};

struct NotConverged {};

// The multigrid's shape for one graph: built once, shared by every solver of the graph.
class Shape;
struct Start;
// `poll` is called between the levels and may throw. Without `stretches` every pass goes
// place by place, and the finest level's first sweep clears its array first (the same figures:
// the reference the stretches and the sweep from zero are held against).
std::shared_ptr<const Shape> build_shape(const GroupGraph& graph, bool stretches, void (*poll)(void*), void* context);

// The working arrays of one solver (one thread): the batch's values on every level, the
// Krylov basis, the visits.
class Workspace {
 public:
  Workspace(const GroupGraph& graph, std::shared_ptr<const Shape> shape);
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The visits of the batch's groups: per place of the finest level, one value per lane (zero
  // outside a group); and each state's place there.
  const LaneArray& visits() const;
  const std::vector<int32_t>& place() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  friend SolveReport solve_batch(Workspace&, const Batch&, const Start&, void (*)(void*), void*);
};

// Where a batch's lanes start: the visits of a lower group by place, and that group's entry
// (nullptr: from zero). With the visits of a group further below, each lane starts from the
// straight line through the two, taken on to its own entry: the visits change smoothly from
// group to group, and on the 79-million-state chain a batch took 7.3 iterations from the line
// against 8.1 from the nearer visits alone.
struct Start {
  const std::vector<double>* at = nullptr;
  int64_t entry = 0;
  const std::vector<double>* below = nullptr;
  int64_t below_entry = 0;
};

// Solves the batch's groups, from `start`. `poll` is called every so often and may throw.
// Throws NotConverged when the iteration does not converge.
SolveReport solve_batch(Workspace& workspace, const Batch& batch, const Start& start,
                        void (*poll)(void*), void* context);

}  // namespace brevant::odds::groups
