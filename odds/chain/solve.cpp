// The chain solved group by group, in ascending order of the last reset balance: each group's
// visits from its entry give what leaves it, which the higher groups and the final balances
// receive (see outflow.hpp). Where the groups share one explored graph (graph.hpp), batches
// of them are solved on it by GMRES with a multigrid (group_solver.hpp); elsewhere each group
// is explored and solved on its own (per_group.hpp).
#include "odds/chain/solve.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>

#include "odds/chain/graph.hpp"
#include "odds/chain/in_pair.hpp"
#include "odds/chain/group_solver.hpp"
#include "odds/chain/outflow.hpp"
#include "odds/chain/per_group.hpp"

namespace brevant::odds {
namespace {

using groups::kLanes;

// What each group of a solved batch sends out of itself, from its lane of the visits.
class Outflows {
 public:
  explicit Outflows(const GroupGraph& g) : g_(g) {
    int64_t resets = 0, stops = 0;
    for (int32_t s = 0; s < g.states(); ++s) stops = std::max(stops, g.depth[static_cast<std::size_t>(s)]);
    auto widen = [&](Successor t) {
      if (t.is_state()) return;
      const Exit e = t.exit();
      int64_t& rows = e.kind == Exit::Kind::reset ? resets : stops;
      rows = std::max(rows, e.rows);
    };
    for (Successor t : g.next) widen(t);
    for (const Variant& v : g.variants) widen(v.target);
    for (int kind = 0; kind < Exit::kKinds; ++kind) {
      const bool reset = static_cast<Exit::Kind>(kind) == Exit::Kind::reset;
      by_kind_[static_cast<std::size_t>(kind)].assign(static_cast<std::size_t>(reset ? resets : stops) + 1, 0.0);
    }
  }

  void collect(const std::vector<groups::Lanes>& visits, int lane, int64_t entry, Outflow& out) {
    const int32_t n = g_.group_size[static_cast<std::size_t>(entry)];
    out.exits.clear();
    out.spins = 0;
    out.on_after_miss = out.on_after_hit = 0;
    out.states = static_cast<uint64_t>(n);
    out.highest_level = n > 0 ? g_.highest_level[static_cast<std::size_t>(n) - 1] : 1;
    for (int32_t s = 0; s < n; ++s) {
      const double x = visits[static_cast<std::size_t>(s)].x[lane];
      out.spins += x;
      for (int c = 0; c < kCovers; ++c) add(g_.target(entry, s, c), c, x * kChance[c], out);
    }
    // A group's own transitions move their share from the highest group's target to theirs.
    const auto first = std::lower_bound(g_.variants.begin(), g_.variants.end(), entry,
                                        [](const Variant& v, int64_t e) { return v.entry < e; });
    for (auto v = first; v != g_.variants.end() && v->entry == entry; ++v) {
      if (v->state >= n) continue;
      const double share = visits[static_cast<std::size_t>(v->state)].x[lane] * kChance[v->cover];
      add(g_.target(entry, v->state, v->cover), v->cover, -share, out);
      add(g_.in_group(entry, v->target), v->cover, share, out);
    }
    if (first != g_.variants.end() && first->entry == entry) out.states = reached(entry, first);
    for (int kind = 0; kind < Exit::kKinds; ++kind) {
      std::vector<double>& mass = by_kind_[static_cast<std::size_t>(kind)];
      for (std::size_t r = 0; r < mass.size(); ++r) {
        if (mass[r] != 0) out.exits.push_back({{static_cast<Exit::Kind>(kind), static_cast<int64_t>(r)}, mass[r]});
        mass[r] = 0;
      }
    }
  }

 private:
  // The share p of the spin with `cover` that leads to t: an exit's mass, or the chance of
  // playing on in the group after that spin.
  void add(Successor t, int cover, double p, Outflow& out) {
    if (t.is_state()) {
      (kCoverOf[cover] == Cover::miss ? out.on_after_miss : out.on_after_hit) += p;
      return;
    }
    const Exit e = t.exit();
    by_kind_[static_cast<std::size_t>(e.kind)][static_cast<std::size_t>(e.rows)] += p;
  }

  // The states a group with transitions of its own reaches: its block, less any state that
  // only the highest group's version of those transitions leads to.
  uint64_t reached(int64_t entry, std::vector<Variant>::const_iterator first) {
    const int32_t n = g_.group_size[static_cast<std::size_t>(entry)];
    ++stamp_;
    if (seen_.size() < static_cast<std::size_t>(n)) seen_.resize(static_cast<std::size_t>(n), 0);
    auto own = first;
    std::vector<int32_t>& stack = stack_;
    stack.assign(1, 0);
    seen_[0] = stamp_;
    uint64_t count = 0;
    while (!stack.empty()) {
      const int32_t s = stack.back();
      stack.pop_back();
      ++count;
      for (int c = 0; c < kCovers; ++c) {
        Successor t = g_.target(entry, s, c);
        for (own = first; own != g_.variants.end() && own->entry == entry; ++own) {
          if (own->state == s && own->cover == c) t = g_.in_group(entry, own->target);
        }
        if (!t.is_state() || seen_[static_cast<std::size_t>(t.state())] == stamp_) continue;
        seen_[static_cast<std::size_t>(t.state())] = stamp_;
        stack.push_back(t.state());
      }
    }
    return count;
  }

  const GroupGraph& g_;
  std::array<std::vector<double>, Exit::kKinds> by_kind_;
  std::vector<uint32_t> seen_;
  std::vector<int32_t> stack_;
  uint32_t stamp_ = 0;
};

// One thread's solver: its workspace and the outflows of its last batch.
struct Solver {
  Solver(const GroupGraph& g, std::shared_ptr<const groups::Shape> shape) : workspace(g, std::move(shape)), outflows(g) {}

  template <class Poll>
  void solve(const GroupGraph& g, const groups::Batch& batch, const std::vector<double>* start, Poll& poll) {
    (void)g;
    const groups::SolveReport report =
        groups::solve_batch(workspace, batch, start, [](void* p) { (*static_cast<Poll*>(p))(); }, &poll);
    iterations += report.iterations;
    for (int i = 0; i < batch.count; ++i) outflows.collect(workspace.visits(), i, batch.first + i, out[i]);
  }
  void keep_highest(const groups::Batch& batch, std::vector<double>& start) const {
    const std::vector<groups::Lanes>& v = workspace.visits();
    start.resize(v.size());
    for (std::size_t t = 0; t < v.size(); ++t) start[t] = v[t].x[batch.count - 1];
  }

  groups::Workspace workspace;
  int64_t iterations = 0;  // over the batches solved
  Outflows outflows;
  Outflow out[kLanes];
};

// Two batches of kLanes groups at a time, the higher one on a helper thread; the outflows are
// then carried in ascending order, the lower first (it may feed the higher). Only the calling
// thread calls the checkpoint, also while it waits for the helper; the helper stops on a flag. Every batch starts from the visits
// of the highest group solved before it.
void solve_shared(const ChainLayout& layout, const GroupGraph& g, Carry& carry, const Checkpoint& checkpoint) {
  const auto began = std::chrono::steady_clock::now();
  Progress progress{0, layout.entries, 0.0};
  auto poll = [&] {
    progress.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    checkpoint(progress);
  };
  const auto shape = groups::build_shape(g, [](void* p) { (*static_cast<decltype(poll)*>(p))(); }, &poll);
  Solver mine(g, shape), helpers(g, shape);
  std::vector<double> start;
  for (int64_t e = 0; e < layout.entries; e += 2 * kLanes) {
    progress.groups_done = e;
    const groups::Batch low{e, static_cast<int>(std::min<int64_t>(kLanes, layout.entries - e))};
    const groups::Batch high{e + kLanes, static_cast<int>(std::clamp<int64_t>(layout.entries - e - kLanes, 0, kLanes))};
    const std::vector<double>* from = start.empty() ? nullptr : &start;
    in_pair(
        high.count > 0, [&] { mine.solve(g, low, from, poll); },
        [&](auto& stop_poll) { helpers.solve(g, high, from, stop_poll); }, poll);
    for (int i = 0; i < low.count; ++i) carry.add(low.first + i, mine.out[i]);
    for (int i = 0; i < high.count; ++i) carry.add(high.first + i, helpers.out[i]);
    if (high.count > 0) {
      helpers.keep_highest(high, start);
    } else {
      mine.keep_highest(low, start);
    }
  }
}

ChainResult solve_on(const ChainLayout& layout, uint64_t memory_limit, const Checkpoint& checkpoint, Method method) {
  const ChainSize size = layout.size();
  if (size.bytes > memory_limit) throw TooLarge{size};
  if (!layout.exact_levels) throw OffGrid{};
  const auto finished = [&](ChainResult result) {
    result.states = size.states;
    return result;
  };
  if (!layout.plays || layout.entries == 0) {
    // No spin is played: the run ends where it started, and the table's scan never begins.
    ChainResult result;
    const double start = layout.start.initial_balance;
    ChainModel model = layout.model;
    const RunState first = scheme::first_state(model, layout.start);
    result.starting_balance = start;
    result.distribution.emplace_back(start, 1.0);
    result.goal_probability = scheme::reached_goal(model, layout.start, first) ? 1.0 : 0.0;
    const scheme::Outcome outcome = layout.outcome_unplayed();
    result.finals.push_back({start, 1.0, outcome});
    result.outcome_probability[static_cast<std::size_t>(outcome)] = 1.0;
    return finished(result);
  }
  if (method == Method::shared_graph || (method == Method::automatic && layout.shares_graph())) {
    if (const auto graph = explore_groups(layout, [&] { checkpoint(Progress{0, layout.entries, 0.0}); })) {
      try {
        Carry carry(layout);
        solve_shared(layout, *graph, carry, checkpoint);
        return finished(carry.finish());
      } catch (const groups::NotConverged&) {
        if (method == Method::shared_graph) throw std::runtime_error("the exact chain did not converge");
      }
    }
  }
  Carry carry(layout);
  solve_per_group(layout, carry, checkpoint);
  return finished(carry.finish());
}

}  // namespace

ChainResult solve_chain(const ChainInputs& inputs, uint64_t memory_limit, const Checkpoint& checkpoint, Method method) {
  const ChainLayout coarse(inputs);
  try {
    return solve_on(coarse, memory_limit, checkpoint, method);
  } catch (const OffGrid&) {
    if (coarse.step == 1) throw;
  }
  // A balance off the coarse grid (a credit with a part below a cent): on the grid of cents.
  return solve_on(ChainLayout(inputs, 1), memory_limit, checkpoint, method);
}

}  // namespace brevant::odds
