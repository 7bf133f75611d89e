// The chain solved group by group, in ascending order of the last reset balance: each group's
// visits from its entry give what leaves it, which the higher groups and the final balances
// receive (see outflow.hpp). Where the groups share one explored graph (graph.hpp), batches
// of them are solved on it by GMRES with a multigrid (group_solver.hpp); elsewhere each group
// is explored and solved on its own (per_group.hpp).
#include "odds/chain/solve.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/native/cores.hpp"
#include "odds/chain/graph.hpp"
#include "odds/chain/in_pair.hpp"
#include "odds/chain/group_solver.hpp"
#include "odds/chain/outflow.hpp"
#include "odds/chain/per_group.hpp"

namespace brevant::odds {
namespace {

using groups::kLanes;

// How many exits of each kind a group of the graph can have: a reset up to the highest it
// rises, a stop down to the deepest state.
std::array<std::size_t, Exit::kKinds> exit_rows(const GroupGraph& g) {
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
  std::array<std::size_t, Exit::kKinds> sizes{};
  for (int kind = 0; kind < Exit::kKinds; ++kind) {
    const bool reset = static_cast<Exit::Kind>(kind) == Exit::Kind::reset;
    sizes[static_cast<std::size_t>(kind)] = static_cast<std::size_t>(reset ? resets : stops) + 1;
  }
  return sizes;
}

// What each group of a solved batch sends out of itself, from its lane of the visits. The
// lanes are taken in one pass over the states, all at once: each lane's sums in the order of
// its own pass, a lane whose block does not hold a state leaving its sums as they are.
class Outflows {
 public:
  explicit Outflows(const GroupGraph& g) : g_(g) {
    const auto sizes = exit_rows(g);
    for (std::size_t kind = 0; kind < sizes.size(); ++kind) by_kind_[kind].resize(sizes[kind]);
  }

  // `visits` by place, `place` each state's.
  void collect(const groups::LaneArray& visits, const std::vector<int32_t>& place, const groups::Batch& batch,
               std::array<Outflow, kLanes>& outs) {
    const int count = batch.count;
    int32_t size[kLanes] = {};
    for (int i = 0; i < count; ++i) {
      const int32_t n = g_.group_size[static_cast<std::size_t>(batch.first + i)];
      Outflow& out = outs[static_cast<std::size_t>(i)];
      out.exits.clear();
      out.states = static_cast<uint64_t>(n);
      out.highest_level = n > 0 ? g_.highest_level[static_cast<std::size_t>(n) - 1] : 1;
      size[i] = n;
    }
    // A higher group's block holds a lower one's, so the lanes whose block holds a state are
    // the lanes from some lane on.
    if (!std::is_sorted(size, size + count)) throw std::logic_error("a higher group's block must hold a lower one's");
    auto first_holding = [&](int32_t state) {
      int lane = 0;
      for (int i = 0; i < count; ++i) lane += size[i] <= state ? 1 : 0;
      return lane;
    };
    double spins[kLanes] = {}, on_after_miss[kLanes] = {}, on_after_hit[kLanes] = {};
    // p added to the lanes [from, to).
    auto add = [](double* sum, int from, int to, const double* p) {
      for (int i = from; i < to; ++i) sum[i] += p[i];
    };
    auto add_exit = [&](Exit e, int from, int to, const double* p) {
      add(by_kind_[static_cast<std::size_t>(e.kind)][static_cast<std::size_t>(e.rows)].x, from, to, p);
    };
    const Exit::Kind limit_stop = g_.floor_stop.back();
    const int32_t widest = count > 0 ? size[count - 1] : 0;
    int held = 0;  // the first lane whose block holds s
    for (int32_t s = 0; s < widest; ++s) {
      while (size[held] <= s) ++held;
      const double* x = visits[static_cast<std::size_t>(place[static_cast<std::size_t>(s)])].x;
      add(spins, held, count, x);
      for (int c = 0; c < kCovers; ++c) {
        const Successor t = g_.next[static_cast<std::size_t>(s) * kCovers + static_cast<std::size_t>(c)];
        double p[kLanes];
        for (int i = 0; i < kLanes; ++i) p[i] = x[i] * kChance[c];
        if (t.is_state()) {
          // A state beyond a lane's block is, in its group, a stop at that state's balance.
          // (Nearly always every lane that holds s holds t too: then no lane stops there, and
          // the state's level and depth, far from s in memory, are not read.)
          const auto state = static_cast<std::size_t>(t.state());
          const int in = t.state() < size[held] ? held : std::max(held, first_holding(t.state()));
          add(kCoverOf[c] == Cover::miss ? on_after_miss : on_after_hit, in, count, p);
          if (in > held) add_exit({g_.floor_stop[g_.level[state]], g_.depth[state]}, held, in, p);
          continue;
        }
        const Exit e = t.exit();
        if (e.kind == Exit::Kind::table_limit) {
          // The groups whose stake of the limit's level would not fit above their floor (those
          // with entry < limit_threshold + rows) stop there instead.
          const int64_t below = std::clamp<int64_t>(g_.limit_threshold + e.rows - batch.first, 0, count);
          const int split = std::max(held, static_cast<int>(below));
          add_exit({limit_stop, e.rows}, held, split, p);
          add_exit(e, split, count, p);
        } else {
          add_exit(e, held, count, p);
        }
      }
    }
    for (int i = 0; i < batch.count; ++i) {
      const int32_t n = size[i];
      const int64_t own_entry = batch.first + i;
      Outflow& out = outs[static_cast<std::size_t>(i)];
      out.spins = spins[i];
      out.on_after_miss = on_after_miss[i];
      out.on_after_hit = on_after_hit[i];
      // A group's own transitions move their share from the highest group's target to theirs.
      const auto first = std::lower_bound(g_.variants.begin(), g_.variants.end(), own_entry,
                                          [](const Variant& v, int64_t e) { return v.entry < e; });
      for (auto v = first; v != g_.variants.end() && v->entry == own_entry; ++v) {
        if (v->state >= n) continue;
        const double share = visits[static_cast<std::size_t>(place[static_cast<std::size_t>(v->state)])].x[i] * kChance[v->cover];
        add_one(i, g_.target(own_entry, v->state, v->cover), v->cover, -share, out);
        add_one(i, g_.in_group(own_entry, v->target), v->cover, share, out);
      }
      if (first != g_.variants.end() && first->entry == own_entry) out.states = reached(own_entry, first);
    }
    for (int kind = 0; kind < Exit::kKinds; ++kind) {
      groups::LaneArray& mass = by_kind_[static_cast<std::size_t>(kind)];
      for (std::size_t r = 0; r < mass.size(); ++r) {
        for (int i = 0; i < batch.count; ++i) {
          const double m = mass[r].x[i];
          if (m != 0) outs[static_cast<std::size_t>(i)].exits.push_back({{static_cast<Exit::Kind>(kind), static_cast<int64_t>(r)}, m});
        }
        mass[r] = groups::Lanes{};
      }
    }
  }

 private:
  // The share p of the spin with `cover` that leads to t in lane i's group: an exit's mass, or
  // the chance of playing on in the group after that spin.
  void add_one(int i, Successor t, int cover, double p, Outflow& out) {
    if (t.is_state()) {
      (kCoverOf[cover] == Cover::miss ? out.on_after_miss : out.on_after_hit) += p;
      return;
    }
    const Exit e = t.exit();
    by_kind_[static_cast<std::size_t>(e.kind)][static_cast<std::size_t>(e.rows)].x[i] += p;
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
  // The exits' masses by kind and rows, one lane for each group of the batch.
  std::array<groups::LaneArray, Exit::kKinds> by_kind_;
  std::vector<uint32_t> seen_;
  std::vector<int32_t> stack_;
  uint32_t stamp_ = 0;
};

// One thread's solver: its workspace and the outflows of its last batch.
struct Solver {
  Solver(const GroupGraph& g, std::shared_ptr<const groups::Shape> shape) : workspace(g, std::move(shape)), outflows(g) {}

  template <class Poll>
  void solve(const groups::Batch& batch, const groups::Start& start, Poll& poll) {
    groups::solve_batch(workspace, batch, start, [](void* p) { (*static_cast<Poll*>(p))(); }, &poll);
    outflows.collect(workspace.visits(), workspace.place(), batch, out);
  }
  // The visits of the batch's highest group, by place.
  std::shared_ptr<const std::vector<double>> highest(const groups::Batch& batch) const {
    const groups::LaneArray& v = workspace.visits();
    auto start = std::make_shared<std::vector<double>>(v.size());
    for (std::size_t t = 0; t < v.size(); ++t) (*start)[t] = v[t].x[batch.count - 1];
    return start;
  }

  groups::Workspace workspace;
  Outflows outflows;
  std::array<Outflow, kLanes> out;
};

// The batches of kLanes groups on `threads` threads, the calling thread one of them. Which batch
// starts from which is fixed, whatever the threads: the first kColdBatches start from zero, all
// at once, those up to kStartDistance from batch 0's highest group, and every later batch b from
// that of batch b - kStartDistance, on the line through it and that of the batch kSlopeDistance
// below where there is one (groups::Start). So the figures are the same bit for bit on any number of
// threads, whatever their timing, on any machine and within any memory bound. (On eight threads
// a distance of eight left a thread waiting whenever the batch below ran long, twelve took 0.94
// of its time; waiting for batch 0 alone left the other threads idle, starting eight at once took
// 0.88 of the time at 17.8 million states. On two threads the same schedule takes 1.05 of the
// time of one fitted to two.) The outflows are carried on the calling thread in ascending order
// (a lower group may feed a higher one); a batch is begun only while fewer than twice the
// threads batches above the last one carried are solved or being solved, which bounds the
// outflows kept (the oldest batch not carried can always be begun: its start is carried).
// Only the calling thread calls the checkpoint, also while it waits; a helper stops on a flag
// once anything has failed, and the first failure is rethrown.
class Pipeline {
 public:
  Pipeline(const GroupGraph& g, std::shared_ptr<const groups::Shape> shape, int64_t groups, int threads)
      : g_(g),
        shape_(std::move(shape)),
        batches_((groups + kLanes - 1) / kLanes),
        groups_(groups),
        threads_(static_cast<int>(
            std::clamp<int64_t>(batches_, 1, std::min<int64_t>(threads, ChainLayout::kStartDistance)))),
        solved_(static_cast<std::size_t>(batches_), 0),
        highest_(static_cast<std::size_t>(batches_)),
        waiting_for_(static_cast<std::size_t>(batches_), 0) {
    for (int64_t b = 0; b < batches_; ++b) {
      for (const int64_t from : {start_of(b), slope_of(b)}) {
        if (from >= 0) ++waiting_for_[static_cast<std::size_t>(from)];
      }
    }
  }

  template <class Poll>
  void run(Carry& carry, Poll& poll) {
    std::vector<std::thread> helpers;
    auto stop_poll = [this] {
      if (failed_.load(std::memory_order_relaxed)) throw Stopped{};
    };
    try {
      for (int i = 1; i < threads_; ++i) {
        helpers.emplace_back([this, &stop_poll] {
          try {
            // Each thread allocates its own workspace, so the calling thread is not kept from its polls.
            Kept solver(*this);
            work(
                *solver.solver, stop_poll,
                [this](std::unique_lock<std::mutex>& lock) { changed_.wait(lock); },
                [](std::unique_lock<std::mutex>&) {});
          } catch (const Stopped&) {
          } catch (...) {
            fail(std::current_exception());
          }
        });
      }
      // The calling thread carries what is ready after each of its batches, and polls and
      // carries while it waits.
      auto carrying = [&](std::unique_lock<std::mutex>& lock) {
        lock.unlock();
        carry_ready(carry);
        poll();
        lock.lock();
      };
      auto waiting = [&](std::unique_lock<std::mutex>& lock) {
        carrying(lock);
        changed_.wait_for(lock, kWaitPollEvery);
      };
      // A helper's failure also ends the calling thread's batch.
      auto polls = [&] {
        stop_poll();
        poll();
      };
      Kept solver(*this);
      work(*solver.solver, polls, waiting, carrying);
      std::unique_lock<std::mutex> lock(mutex_);
      while (carried_ < batches_ && !failed_) waiting(lock);
    } catch (...) {
      fail(std::current_exception());
    }
    for (std::thread& helper : helpers) helper.join();
    if (error_) {
      release_workspaces();
      std::rethrow_exception(error_);
    }
    carry_ready(carry);
  }

  int64_t groups_carried() const { return std::min(groups_, carried_ * kLanes); }

 private:
  // A thread's solver, freed by its thread when the thread is done with it (each its own at
  // once: the calling thread freeing all of them after the last batch took 0.02 to 0.04 s of
  // the 79-million-state chain's 1.7 s on eight threads); after a failure, or while one is
  // unwinding this thread, handed to the pipeline instead, so that a stopped solve can free
  // the workspaces after it has answered.
  struct Kept {
    explicit Kept(Pipeline& p) : pipeline(p), solver(std::make_unique<Solver>(p.g_, p.shape_)) {}
    ~Kept() {
      if (std::uncaught_exceptions() == 0 && !pipeline.failed_.load()) {
        solver.reset();
        return;
      }
      std::lock_guard<std::mutex> lock(pipeline.mutex_);
      pipeline.finished_.push_back(std::move(solver));
    }
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    Pipeline& pipeline;
    std::unique_ptr<Solver> solver;
  };

  // After a failure: the workspaces freed on a thread of their own, so that an interrupted
  // solve answers before they are returned to the system (on eight threads of the
  // 79-million-state chain, 1 GB took 0.11 s to free). Where the chain is to be solved again by
  // the per-group path (the iteration did not converge), they are freed here first, within the
  // memory bound; so too where no thread can be started.
  void release_workspaces() {
    bool again = false;
    try {
      std::rethrow_exception(error_);
    } catch (const groups::NotConverged&) {
      again = true;
    } catch (...) {
    }
    if (!again) {
      try {
        std::thread([solvers = std::move(finished_)]() mutable { solvers.clear(); }).detach();
        return;
      } catch (const std::system_error&) {
      }
    }
    finished_.clear();
  }

  // The batch whose highest group batch b starts from (-1: from zero).
  static int64_t start_of(int64_t b) {
    constexpr int64_t cold = ChainLayout::kColdBatches, distance = ChainLayout::kStartDistance;
    return b < cold ? -1 : b < distance ? 0 : b - distance;
  }
  // The batch further below whose highest group, with start_of's, gives the line that batch b's
  // lanes start from (-1: none, each lane starts from start_of's alone).
  static int64_t slope_of(int64_t b) {
    const int64_t from = start_of(b);
    return b >= ChainLayout::kStartDistance && from >= ChainLayout::kSlopeDistance ? from - ChainLayout::kSlopeDistance
                                                                                    : -1;
  }
  // The visits of batch `from`'s highest group, handed to one batch more that starts from them;
  // freed once the last one has them.
  std::shared_ptr<const std::vector<double>> take_highest(int64_t from) {
    if (from < 0) return nullptr;
    const auto f = static_cast<std::size_t>(from);
    std::shared_ptr<const std::vector<double>> kept = highest_[f];
    if (--waiting_for_[f] == 0) highest_[f].reset();
    return kept;
  }

  // Takes batches until none are left: waits (by `wait`, with the lock held) until its start
  // is solved and the outflows waiting leave room, solves it, hands on its outflows and calls
  // `between` (with the lock held).
  template <class Poll, class Wait, class Between>
  void work(Solver& solver, Poll& poll, Wait&& wait, Between&& between) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (failed_ || next_ == batches_) return;
      const int64_t b = next_++;
      const int64_t from = start_of(b), slope = slope_of(b);
      auto unsolved = [&](int64_t k) { return k >= 0 && !solved_[static_cast<std::size_t>(k)]; };
      while (!failed_ && (unsolved(from) || unsolved(slope) || b >= carried_ + 2 * threads_)) wait(lock);
      if (failed_) return;
      std::shared_ptr<const std::vector<double>> at = take_highest(from), below = take_highest(slope);
      lock.unlock();
      const groups::Batch batch{b * kLanes, static_cast<int>(std::min<int64_t>(kLanes, groups_ - b * kLanes))};
      // A batch's highest group is its last lane; the batches below are whole.
      solver.solve(batch, {at.get(), from * kLanes + kLanes - 1, below.get(), slope * kLanes + kLanes - 1}, poll);
      at.reset();
      below.reset();
      std::shared_ptr<const std::vector<double>> highest;
      if (waiting_for_[static_cast<std::size_t>(b)] > 0) highest = solver.highest(batch);
      std::array<Outflow, kLanes> out;
      for (int i = 0; i < batch.count; ++i) {
        out[static_cast<std::size_t>(i)] = std::move(solver.out[static_cast<std::size_t>(i)]);
      }
      lock.lock();
      highest_[static_cast<std::size_t>(b)] = std::move(highest);
      solved_[static_cast<std::size_t>(b)] = 1;
      ready_.emplace(b, std::move(out));
      changed_.notify_all();
      between(lock);
    }
  }

  // Carries the outflows ready next in ascending order (on the calling thread).
  void carry_ready(Carry& carry) {
    for (;;) {
      std::array<Outflow, kLanes> out;
      int64_t b = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto next = ready_.find(carried_);
        if (next == ready_.end()) return;
        b = carried_;
        out = std::move(next->second);
        ready_.erase(next);
      }
      const int64_t first = b * kLanes;
      for (int64_t e = first; e < std::min(groups_, first + kLanes); ++e) {
        carry.add(e, out[static_cast<std::size_t>(e - first)]);
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++carried_;
      }
      changed_.notify_all();
    }
  }

  void fail(std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!error_) error_ = std::move(error);
    failed_ = true;
    changed_.notify_all();
  }

  const GroupGraph& g_;
  const std::shared_ptr<const groups::Shape> shape_;
  const int64_t batches_, groups_;
  const int threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t next_ = 0;     // the next batch to begin
  int64_t carried_ = 0;  // the batches carried
  std::vector<char> solved_;  // per batch
  // Per batch, the visits of its highest group, from its end until the last batch that starts
  // from them has begun, and how many batches are yet to begin from them.
  std::vector<std::shared_ptr<const std::vector<double>>> highest_;
  std::vector<int64_t> waiting_for_;
  std::map<int64_t, std::array<Outflow, kLanes>> ready_;  // solved, not yet carried
  std::atomic<bool> failed_{false};
  std::exception_ptr error_;
  std::vector<std::unique_ptr<Solver>> finished_;  // the threads' solvers, once they are done
};

void solve_shared(const ChainLayout& layout, const GroupGraph& g, Carry& carry, const Checkpoint& checkpoint,
                  int threads, bool stretches) {
  const auto began = std::chrono::steady_clock::now();
  Progress progress{0, layout.entries, 0.0};
  const Pipeline* running = nullptr;
  auto poll = [&] {
    if (running != nullptr) progress.groups_done = running->groups_carried();
    progress.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    checkpoint(progress);
  };
  const auto shape = groups::build_shape(g, stretches, [](void* p) { (*static_cast<decltype(poll)*>(p))(); }, &poll);
  Pipeline pipeline(g, shape, layout.entries, threads);
  running = &pipeline;
  pipeline.run(carry, poll);
}

// The cores the shared graph's solve may take. Under AddressSanitizer, where every step of a
// solve and every large free is slower, two threads, as before it took every core (the figures
// are the same on any number of threads), so that a Ctrl+C is answered as promptly there too.
unsigned solver_cores() {
#if defined(__SANITIZE_ADDRESS__)
  return std::min(native::available_cores(), 2u);
#else
  return native::available_cores();
#endif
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
  const unsigned cores = solver_cores();
  const bool shared = method == Method::shared_graph || method == Method::shared_graph_place_by_place;
  if (shared || (method == Method::automatic && layout.shares_graph())) {
    if (const auto graph = explore_groups(layout, [&] { checkpoint(Progress{0, layout.entries, 0.0}); })) {
      try {
        Carry carry(layout);
        const auto sizes = exit_rows(*graph);
        const uint64_t exits = std::accumulate(sizes.begin(), sizes.end(), uint64_t{0});
        solve_shared(layout, *graph, carry, checkpoint, layout.solver_threads(memory_limit, cores, exits),
                     method != Method::shared_graph_place_by_place);
        return finished(carry.finish());
      } catch (const groups::NotConverged&) {
        if (shared) throw std::runtime_error("the exact chain did not converge");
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
