// GMRES with an aggregation multigrid over the lanes of a batch of groups (see
// group_solver.hpp). Every vector operation runs over the lanes at once; each lane keeps its
// own Krylov scalars, so the lanes are independent solves that share their reads.
#include "odds/chain/group_solver.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

// The loops over the lanes compiled twice, for the baseline processor and for AVX2 (four
// doubles or eight floats per instruction; no fused multiply-add, so that both give the same doubles), the
// copy taken once per process by the processor it runs on. The polls inside them throw (a
// Ctrl+C, a stop), and GCC leaves a call to such a function out of its caller's exception
// table: a caller with anything to destroy (a vector, a lock) would then end the process
// where it should unwind. So none of them, nor solve_batch, holds such a thing.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define BREVANT_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BREVANT_VECTOR_CLONES
#endif
// The helpers below, inlined into each copy so that they take its instructions.
#if defined(__GNUC__)
#define BREVANT_INLINE __attribute__((always_inline)) inline
#define BREVANT_INLINE_LAMBDA __attribute__((always_inline))
#else
#define BREVANT_INLINE inline
#define BREVANT_INLINE_LAMBDA
#endif

namespace brevant::odds::groups {
namespace {

template <class T>
using Array = native::ZeroedVector<T>;


// The lanes as one vector value (GCC's and Clang's vector extension): two instructions per
// operation where the processor has four doubles to a register, four elsewhere, each lane
// computed with the same operations in the same order as one double alone.
using Vec = double __attribute__((vector_size(sizeof(Lanes))));
static_assert(sizeof(Vec) == sizeof(Lanes) && alignof(Vec) <= alignof(Lanes));

// The preconditioner's lanes, in floats: a cycle need not be exact (GMRES keeps each
// preconditioned vector and corrects whatever the cycle leaves), and floats halve the memory
// its sweeps stream through.
struct alignas(4 * kLanes) LanesF {
  float x[kLanes];
};
using VecF = float __attribute__((vector_size(sizeof(LanesF))));
static_assert(sizeof(VecF) == sizeof(LanesF) && alignof(VecF) <= alignof(LanesF));

// Each kind of lanes with its vector value, read and written whole.
template <class L>
struct VectorOf;
template <>
struct VectorOf<Lanes> {
  using type = Vec;
};
template <>
struct VectorOf<LanesF> {
  using type = VecF;
};
template <class L>
BREVANT_INLINE typename VectorOf<L>::type load(const L& l) {
  typename VectorOf<L>::type v;
  std::memcpy(&v, &l, sizeof v);
  return v;
}
template <class L>
BREVANT_INLINE void store(L& l, typename VectorOf<L>::type v) {
  std::memcpy(&l, &v, sizeof v);
}
// A lane vector as doubles, whichever it is held in.
BREVANT_INLINE Vec wide(const Lanes& l) { return load(l); }
BREVANT_INLINE Vec wide(const LanesF& l) { return __builtin_convertvector(load(l), Vec); }
BREVANT_INLINE VecF narrow(Vec v) { return __builtin_convertvector(v, VecF); }

// GMRES: the basis kept before a restart, the restarts allowed, and the residual (2-norm,
// against the entry's unit) at which a lane is done: kAim, or kTolerance once a restart no
// longer halves it (the rounding of the doubles bounds what a residual of many states can
// reach). On groups of 80,000 states a residual of 1e-14 leaves an error of about 3e-12 in
// the goal probability, one of 1e-15 about 1e-14.
constexpr int kRestart = 12;
constexpr int kMaximumRestarts = 40;
constexpr double kAim = 1e-15;
constexpr double kTolerance = 1e-14;
// The basis is kept in floats (computed in doubles, rounded as it is stored): a restart's
// minimization then holds to about the floats' precision of its first residual, so a restart
// ends once every lane's estimated residual is this far below where it began, and the next
// one begins from the true residual in doubles.
constexpr double kBasisReach = 1e-4;
// Multigrid: smoothing sweeps before and after the coarse correction, on the finest level and
// on the coarser ones (on this chain the cycles' strength comes from the coarse levels, whose
// sweeps cost an eighth of the finest's: on groups of 73,000 states three and six sweeps took
// 140 iterations over 100 groups, four and ten 104, four and sixteen 88 (and twenty-four 86),
// five and sixteen 83, at about 0.5 of the time of three and six); the coarsest level is solved directly once it holds at most this many states, or
// once aggregation stops shrinking it.
constexpr int kSmoothing = 5;
constexpr int kCoarseSmoothing = 16;
constexpr int kCoarsest = 96;
// The first coarsening merges the states of a level over eight consecutive depths, the later
// ones over two: the finest level's sweeps already smooth the error over a few depths, and the
// coarse levels, whose sweeps carry most of the cycle's work, are then a quarter the size.
constexpr int kFirstShift = 3;
constexpr double kShrinkAtLeast = 0.85;
// How often the solve calls its poll, in lane-state updates.
constexpr uint64_t kPollEvery = 1 << 13;

// Predecessors read per state of the finest level without a loop; the rest in a list.
constexpr std::size_t kWidth = 4;

struct Extra {
  int32_t to, from;
  double weight;
};
// A batch's own change to a transition of the finest level, per lane.
struct LaneExtra {
  int32_t to, from;
  Lanes weight;
};
// The same in floats, for the cycles.
struct ExtraF {
  int32_t to, from;
  float weight;
};
struct LaneExtraF {
  int32_t to, from;
  LanesF weight;
};

// A level's matrix A (a square part of I - Q^T): off-diagonal entries by row, the diagonal
// apart.
struct Pattern {
  int32_t n = 0;
  std::vector<int32_t> start;  // n + 1
  std::vector<int32_t> column;
};

// A stretch of consecutive places of one level whose rows are one row shifted: place t's
// entries are at t + offset[k], with the same values and the same diagonal at every place.
// Along a level of the strategy consecutive depths have the same transitions to consecutive
// depths of the levels next to them, so most places lie in long stretches (on the
// 79-million-state chain 80 % of the finest level's places in stretches of 64 and more, as
// many of the first coarser level's rows), and a pass over a stretch keeps its offsets and
// values in registers instead of reading them place by place: the same operations in the
// same order, so the same floats and doubles, for about a third of the instructions.
constexpr int kStretchWidth = 8;
constexpr int32_t kShortestStretch = 16;
struct Stretch {
  int32_t from = 0, to = 0;
  int count = 0;
  int32_t offset[kStretchWidth] = {};
  // The finest level: the chances of its predecessors in fixed places (floats and doubles),
  // its loop's 1 / (1 - loop) and 1 - loop; a coarser level: its entries' values and its
  // 1 / diagonal and diagonal (floats).
  float value[kStretchWidth] = {};
  double chance[kStretchWidth] = {};
  float inverse = 0, diagonal = 0;
  double loop_diagonal = 0;
};
// What the memory bound counts for a stretch (ChainLayout::kSharedBytesPerState).
static_assert(sizeof(Stretch) <= 160);

// Calls f.template operator()<C>() for count = C, 0 <= C <= Max (the compiler then keeps a
// stretch's offsets and values in registers); false for a larger count.
template <int Max, class F>
BREVANT_INLINE bool with_count(int count, F&& f) {
  if (count == Max) {
    f.template operator()<Max>();
    return true;
  }
  if constexpr (Max > 0) return with_count<Max - 1>(count, f);
  return false;
}

}  // namespace

class Shape {
 public:
  struct Level {
    Pattern pattern;
    // Finest level: each entry's chance (the weight of Q), each state's own loop.
    std::vector<double> chance, loop;
    // Finest level, as its passes read it: kWidth predecessors per state in fixed places
    // (unused ones point at state n, which stays zero) with their chances, the rest of them
    // in a list by state; and each state's loop. A chance is the sum of those of the covers
    // that make the transition, so there are at most eight of each: the passes in doubles
    // read a byte for each from the tables below (the same doubles, an eighth of the memory
    // traffic). The cycle's sweeps, whose time goes to instructions more than to memory, read
    // their floats per state (`chance_f`, `loop_inverse_by_state_f`, `loop_diagonal_by_state_f`:
    // the same floats, and one load for each where the codes take three; the cycles took 0.93
    // of the time).
    std::vector<int32_t> pred;
    std::vector<uint8_t> weight_code, loop_code;
    std::vector<float> chance_f, loop_inverse_by_state_f, loop_diagonal_by_state_f;
    std::vector<double> weights;             // by code
    std::vector<double> loop_diagonal, loop_inverse;  // 1 - loop and 1 / (1 - loop), by code
    std::vector<Extra> extras;
    // Coarser levels: 1 / diagonal.
    std::vector<double> inverse;
    // Towards the next level: each state's aggregate; each off-diagonal entry's place there
    // (>= 0 an off-diagonal entry, < 0 the diagonal of row -1 - place).
    std::vector<int32_t> aggregate, entry_to_coarse;
    // Per state: the lowest state of the finest level that it holds (blocks stay leading).
    std::vector<int32_t> lowest_fine;
    // Coarser levels: the Galerkin sums of the highest group's matrix (shared by every
    // group: a preconditioner need not be exact); their 1 / diagonal in `inverse`.
    std::vector<double> value, diagonal;
    // The coarsest level: its LU factors (row-major) and pivots.
    std::vector<double> dense;
    // The cycle's copies in floats: the finest level's chances by code, loops and list; the
    // coarser levels' values and 1 / diagonal.
    std::vector<float> weights_f, loop_diagonal_f, loop_inverse_f, value_f, diagonal_f, inverse_f;
    std::vector<ExtraF> extras_f;
    std::vector<int32_t> pivot;
    // The level's stretches, ascending (`Stretch`); the places between them are taken one by one.
    std::vector<Stretch> stretches;
  };
  std::vector<Level> levels;  // finest first; the last one is solved directly
  // The finest level holds the states by level, then in the block order (nearly by depth,
  // and a group's states of each level are the first ones of it), so that a sweep finds each
  // state's predecessors near the places it read last: consecutive depths of a level come
  // from consecutive depths of the levels next to it, a few streams that the processor reads
  // ahead (the block order puts them thousands of places apart, and every read then misses
  // the caches; by depth, then level, they lie near it but scattered, and the passes of the
  // finest level took about 1.1 times as long, with the same iterations): each state's place
  // there, and the state at a place (its index in the block order, which says what groups
  // hold it).
  std::vector<int32_t> place, state_at;
  // Where each level's places begin, and the end of the last: within a level the places
  // follow the block order, so a group's states of each level are the first ones of it.
  std::vector<int32_t> level_begin;
  // The passes' shortcuts (stretches kept in registers, the finest level's first sweep from zero
  // without clearing it); without them every pass goes place by place, as written plainly.
  bool shortcuts = true;

  int32_t find(int level, int32_t row, int32_t column) const {
    const Pattern& p = levels[static_cast<std::size_t>(level)].pattern;
    for (int32_t j = p.start[static_cast<std::size_t>(row)]; j < p.start[static_cast<std::size_t>(row) + 1]; ++j) {
      if (p.column[static_cast<std::size_t>(j)] == column) return j;
    }
    return -1;
  }
};

namespace {

// The finest level from the graph: an entry (t, s) for every transition s -> t between two
// states, the variants' targets included (with no weight of their own).
Shape::Level finest(const GroupGraph& g, const std::vector<int32_t>& place) {
  const auto n = static_cast<std::size_t>(g.states());
  auto at = [&](int32_t state) { return place[static_cast<std::size_t>(state)]; };
  // Each row's entries (predecessor, chance) in one array, a row's room its count of
  // transitions: the covers of one predecessor come in turn, so they sum as they arrive.
  Shape::Level level;
  level.loop.assign(n, 0.0);
  std::vector<int32_t> room(n + 1, 0), used(n, 0);
  auto each_transition = [&](auto&& f) {
    for (std::size_t s = 0; s < n; ++s) {
      for (int c = 0; c < kCovers; ++c) {
        const Successor t = g.next[s * kCovers + static_cast<std::size_t>(c)];
        if (t.is_state()) f(at(t.state()), at(static_cast<int32_t>(s)), kChance[c]);
      }
    }
  };
  auto each_variant_target = [&](auto&& f) {
    for (const Variant& v : g.variants) {
      if (v.target.is_state() && v.target.state() != v.state) f(at(v.target.state()), at(v.state));
    }
  };
  each_transition([&](int32_t t, int32_t s, double) {
    if (t != s) ++room[static_cast<std::size_t>(t) + 1];
  });
  each_variant_target([&](int32_t t, int32_t) { ++room[static_cast<std::size_t>(t) + 1]; });
  for (std::size_t t = 0; t < n; ++t) room[t + 1] += room[t];
  std::vector<std::pair<int32_t, double>> entries(static_cast<std::size_t>(room[n]));
  each_transition([&](int32_t t, int32_t s, double p) {
    if (t == s) {
      level.loop[static_cast<std::size_t>(t)] += p;
      return;
    }
    auto* row = entries.data() + room[static_cast<std::size_t>(t)];
    int32_t& k = used[static_cast<std::size_t>(t)];
    if (k > 0 && row[k - 1].first == s) {
      row[k - 1].second += p;
    } else {
      row[k++] = {s, p};
    }
  });
  // A variant's target: only some groups move a chance there, so the entry has none of its own.
  each_variant_target([&](int32_t t, int32_t s) {
    auto* row = entries.data() + room[static_cast<std::size_t>(t)];
    int32_t& k = used[static_cast<std::size_t>(t)];
    if (std::none_of(row, row + k, [&](const auto& e) { return e.first == s; })) row[k++] = {s, 0.0};
  });
  Pattern& p = level.pattern;
  p.n = static_cast<int32_t>(n);
  p.start.assign(n + 1, 0);
  for (std::size_t t = 0; t < n; ++t) {
    auto* row = entries.data() + room[t];
    std::sort(row, row + used[t]);
    p.start[t + 1] = p.start[t] + used[t];
  }
  p.column.reserve(static_cast<std::size_t>(p.start[n]));
  level.chance.reserve(static_cast<std::size_t>(p.start[n]));
  for (std::size_t t = 0; t < n; ++t) {
    const auto* row = entries.data() + room[t];
    for (int32_t k = 0; k < used[t]; ++k) {
      p.column.push_back(row[k].first);
      level.chance.push_back(row[k].second);
    }
  }
  level.lowest_fine.resize(n);
  for (std::size_t t = 0; t < n; ++t) level.lowest_fine[t] = static_cast<int32_t>(t);
  level.pred.assign(kWidth * n, static_cast<int32_t>(n));
  level.weight_code.assign(kWidth * n, 0);
  level.loop_code.resize(n);
  level.weights.assign(1, 0.0);
  auto code_of = [](std::vector<double>& values, double value) {
    const auto found = std::find(values.begin(), values.end(), value);
    if (found != values.end()) return static_cast<uint8_t>(found - values.begin());
    if (values.size() > UINT8_MAX) throw std::logic_error("more distinct chances than a byte holds");
    values.push_back(value);
    return static_cast<uint8_t>(values.size() - 1);
  };
  std::vector<double> loops;
  for (std::size_t t = 0; t < n; ++t) {
    level.loop_code[t] = code_of(loops, level.loop[t]);
    std::size_t fixed = 0;
    for (int32_t j = p.start[t]; j < p.start[t + 1]; ++j) {
      const int32_t column = p.column[static_cast<std::size_t>(j)];
      const double weight = level.chance[static_cast<std::size_t>(j)];
      if (weight == 0.0) continue;  // a variant's target: only some groups move a chance there
      if (fixed < kWidth) {
        level.pred[kWidth * t + fixed] = column;
        level.weight_code[kWidth * t + fixed] = code_of(level.weights, weight);
        ++fixed;
      } else {
        level.extras.push_back({static_cast<int32_t>(t), column, weight});
      }
    }
  }
  for (double loop : loops) {
    level.loop_diagonal.push_back(1.0 - loop);
    level.loop_inverse.push_back(1.0 / (1.0 - loop));
  }
  for (double w : level.weights) level.weights_f.push_back(static_cast<float>(w));
  level.chance_f.resize(level.weight_code.size());
  for (std::size_t i = 0; i < level.weight_code.size(); ++i) level.chance_f[i] = level.weights_f[level.weight_code[i]];
  for (double v : level.loop_inverse) level.loop_inverse_f.push_back(static_cast<float>(v));
  for (double v : level.loop_diagonal) level.loop_diagonal_f.push_back(static_cast<float>(v));
  for (std::size_t t = 0; t < n; ++t) {
    level.loop_inverse_by_state_f.push_back(level.loop_inverse_f[level.loop_code[t]]);
    level.loop_diagonal_by_state_f.push_back(level.loop_diagonal_f[level.loop_code[t]]);
  }
  for (const Extra& e : level.extras) level.extras_f.push_back({e.to, e.from, static_cast<float>(e.weight)});
  return level;
}

// Aggregates of a level: states of one level of the strategy whose depths agree but for the
// lowest `shift` bits, numbered by the lowest finest state they hold.
struct Aggregation {
  std::vector<int32_t> of;  // per state
  int32_t count = 0;
};

Aggregation aggregate(int shift, const std::vector<int64_t>& key_depth, const std::vector<uint8_t>& key_level,
                      const std::vector<int32_t>& lowest_fine, std::vector<int64_t>& coarse_depth,
                      std::vector<uint8_t>& coarse_level, std::vector<int32_t>& coarse_lowest) {
  const std::size_t n = key_depth.size();
  // States in the order of their lowest finest state: then so are the aggregates.
  std::vector<int32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<int32_t>(i);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return lowest_fine[static_cast<std::size_t>(a)] < lowest_fine[static_cast<std::size_t>(b)];
  });
  std::unordered_map<int64_t, int32_t> index;
  index.reserve(n);
  Aggregation a;
  a.of.assign(n, -1);
  coarse_depth.clear();
  coarse_level.clear();
  coarse_lowest.clear();
  for (int32_t i : order) {
    const auto s = static_cast<std::size_t>(i);
    const int64_t key = (key_depth[s] >> shift) * 256 + key_level[s];
    auto [it, fresh] = index.emplace(key, a.count);
    if (fresh) {
      ++a.count;
      coarse_depth.push_back(key_depth[s] >> shift);
      coarse_level.push_back(key_level[s]);
      coarse_lowest.push_back(lowest_fine[s]);
    }
    a.of[s] = it->second;
  }
  return a;
}

// The next level's pattern: the Galerkin product of the aggregation, entry by entry.
Shape::Level coarser(Shape::Level& fine, const Aggregation& a) {
  Shape::Level level;
  const Pattern& p = fine.pattern;
  std::vector<std::vector<int32_t>> rows(static_cast<std::size_t>(a.count));
  fine.entry_to_coarse.resize(p.column.size());
  std::vector<std::vector<int32_t>> entries_of_row(static_cast<std::size_t>(a.count));
  // First the pattern, then the places.
  for (int32_t t = 0; t < p.n; ++t) {
    const int32_t ct = a.of[static_cast<std::size_t>(t)];
    for (int32_t j = p.start[static_cast<std::size_t>(t)]; j < p.start[static_cast<std::size_t>(t) + 1]; ++j) {
      const int32_t cs = a.of[static_cast<std::size_t>(p.column[static_cast<std::size_t>(j)])];
      if (cs == ct) continue;
      auto& row = rows[static_cast<std::size_t>(ct)];
      if (std::find(row.begin(), row.end(), cs) == row.end()) row.push_back(cs);
    }
  }
  Pattern& cp = level.pattern;
  cp.n = a.count;
  cp.start.assign(static_cast<std::size_t>(a.count) + 1, 0);
  for (std::size_t t = 0; t < rows.size(); ++t) {
    std::sort(rows[t].begin(), rows[t].end());
    cp.start[t + 1] = cp.start[t] + static_cast<int32_t>(rows[t].size());
    cp.column.insert(cp.column.end(), rows[t].begin(), rows[t].end());
  }
  for (int32_t t = 0; t < p.n; ++t) {
    const int32_t ct = a.of[static_cast<std::size_t>(t)];
    for (int32_t j = p.start[static_cast<std::size_t>(t)]; j < p.start[static_cast<std::size_t>(t) + 1]; ++j) {
      const int32_t cs = a.of[static_cast<std::size_t>(p.column[static_cast<std::size_t>(j)])];
      if (cs == ct) {
        fine.entry_to_coarse[static_cast<std::size_t>(j)] = -1 - ct;
        continue;
      }
      const auto begin = cp.column.begin() + cp.start[static_cast<std::size_t>(ct)];
      const auto end = cp.column.begin() + cp.start[static_cast<std::size_t>(ct) + 1];
      fine.entry_to_coarse[static_cast<std::size_t>(j)] = static_cast<int32_t>(std::lower_bound(begin, end, cs) - cp.column.begin());
    }
  }
  fine.aggregate = a.of;
  return level;
}

// The coarser levels' values from the finest one's, and the coarsest level's factors.
void galerkin(Shape& shape) {
  for (std::size_t l = 0; l + 1 < shape.levels.size(); ++l) {
    const Shape::Level& f = shape.levels[l];
    Shape::Level& c = shape.levels[l + 1];
    c.value.assign(c.pattern.column.size(), 0.0);
    c.diagonal.assign(static_cast<std::size_t>(c.pattern.n), 0.0);
    for (int32_t t = 0; t < f.pattern.n; ++t) {
      const auto ct = static_cast<std::size_t>(f.aggregate[static_cast<std::size_t>(t)]);
      c.diagonal[ct] += l == 0 ? 1.0 - f.loop[static_cast<std::size_t>(t)] : f.diagonal[static_cast<std::size_t>(t)];
      for (int32_t j = f.pattern.start[static_cast<std::size_t>(t)]; j < f.pattern.start[static_cast<std::size_t>(t) + 1]; ++j) {
        const int32_t place = f.entry_to_coarse[static_cast<std::size_t>(j)];
        const double a = l == 0 ? -f.chance[static_cast<std::size_t>(j)] : f.value[static_cast<std::size_t>(j)];
        (place >= 0 ? c.value[static_cast<std::size_t>(place)] : c.diagonal[ct]) += a;
      }
    }
    c.inverse.resize(c.diagonal.size());
    for (std::size_t t = 0; t < c.diagonal.size(); ++t) c.inverse[t] = 1.0 / c.diagonal[t];
    for (double v : c.value) c.value_f.push_back(static_cast<float>(v));
    for (double v : c.inverse) c.inverse_f.push_back(static_cast<float>(v));
    for (double v : c.diagonal) c.diagonal_f.push_back(static_cast<float>(v));
  }
  Shape::Level& last = shape.levels.back();
  if (shape.levels.size() == 1) return;
  const auto n = static_cast<std::size_t>(last.pattern.n);
  std::vector<double>& a = last.dense;
  a.assign(n * n, 0.0);
  last.pivot.assign(n, 0);
  for (std::size_t t = 0; t < n; ++t) {
    a[t * n + t] = last.diagonal[t];
    for (int32_t j = last.pattern.start[t]; j < last.pattern.start[t + 1]; ++j) {
      a[t * n + static_cast<std::size_t>(last.pattern.column[static_cast<std::size_t>(j)])] = last.value[static_cast<std::size_t>(j)];
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t best = k;
    for (std::size_t r = k + 1; r < n; ++r) {
      if (std::fabs(a[r * n + k]) > std::fabs(a[best * n + k])) best = r;
    }
    last.pivot[k] = static_cast<int32_t>(best);
    if (best != k) {
      for (std::size_t c = 0; c < n; ++c) std::swap(a[k * n + c], a[best * n + c]);
    }
    const double pivot = a[k * n + k];
    if (pivot == 0.0) continue;
    for (std::size_t r = k + 1; r < n; ++r) {
      const double m = a[r * n + k] / pivot;
      a[r * n + k] = m;
      if (m == 0.0) continue;
      for (std::size_t c = k + 1; c < n; ++c) a[r * n + c] -= m * a[k * n + c];
    }
  }
}

// The finest level's stretches: places whose predecessors in fixed places are those of the
// place before, each one place further, with the same chances and the same loop.
void find_stretches_finest(Shape::Level& f) {
  const int32_t n = f.pattern.n;
  auto at = [](int32_t t, std::size_t k) { return kWidth * static_cast<std::size_t>(t) + k; };
  auto continues = [&](int32_t t) {
    if (f.loop_code[static_cast<std::size_t>(t)] != f.loop_code[static_cast<std::size_t>(t) - 1]) return false;
    for (std::size_t k = 0; k < kWidth; ++k) {
      const int32_t before = f.pred[at(t - 1, k)], here = f.pred[at(t, k)];
      if (f.weight_code[at(t - 1, k)] != f.weight_code[at(t, k)]) return false;
      if (before == n ? here != n : here != before + 1) return false;
    }
    return true;
  };
  auto add = [&](int32_t from, int32_t to) {
    if (to - from < kShortestStretch) return;
    Stretch st;
    st.from = from;
    st.to = to;
    // The predecessors in use come first; the places past them point at the zero place.
    while (st.count < static_cast<int>(kWidth) && f.pred[at(from, static_cast<std::size_t>(st.count))] != n) ++st.count;
    for (std::size_t k = static_cast<std::size_t>(st.count); k < kWidth; ++k) {
      if (f.pred[at(from, k)] != n) return;
    }
    for (int k = 0; k < st.count; ++k) {
      const std::size_t i = at(from, static_cast<std::size_t>(k));
      st.offset[k] = f.pred[i] - from;
      st.value[k] = f.chance_f[i];
      st.chance[k] = f.weights[f.weight_code[i]];
    }
    st.inverse = f.loop_inverse_by_state_f[static_cast<std::size_t>(from)];
    st.diagonal = f.loop_diagonal_by_state_f[static_cast<std::size_t>(from)];
    st.loop_diagonal = f.loop_diagonal[f.loop_code[static_cast<std::size_t>(from)]];
    f.stretches.push_back(st);
  };
  int32_t from = 0;
  for (int32_t t = 1; t <= n; ++t) {
    if (t < n && continues(t)) continue;
    add(from, t);
    from = t;
  }
}

// A coarser level's stretches: rows with as many entries as the row before, each in the
// column after, with the same values and the same diagonal.
void find_stretches_coarse(Shape::Level& c) {
  const Pattern& p = c.pattern;
  auto length = [&](int32_t t) { return p.start[static_cast<std::size_t>(t) + 1] - p.start[static_cast<std::size_t>(t)]; };
  auto continues = [&](int32_t t) {
    const auto here = static_cast<std::size_t>(t), before = here - 1;
    if (length(t) != length(t - 1) || c.inverse_f[here] != c.inverse_f[before] || c.diagonal_f[here] != c.diagonal_f[before]) return false;
    for (int32_t j = 0; j < length(t); ++j) {
      const auto i = static_cast<std::size_t>(p.start[here] + j), h = static_cast<std::size_t>(p.start[before] + j);
      if (p.column[i] != p.column[h] + 1 || c.value_f[i] != c.value_f[h]) return false;
    }
    return true;
  };
  auto add = [&](int32_t from, int32_t to) {
    if (to - from < kShortestStretch || length(from) > kStretchWidth) return;
    Stretch st;
    st.from = from;
    st.to = to;
    st.count = length(from);
    for (int j = 0; j < st.count; ++j) {
      const auto i = static_cast<std::size_t>(p.start[static_cast<std::size_t>(from)] + j);
      st.offset[j] = p.column[i] - from;
      st.value[j] = c.value_f[i];
    }
    st.inverse = c.inverse_f[static_cast<std::size_t>(from)];
    st.diagonal = c.diagonal_f[static_cast<std::size_t>(from)];
    c.stretches.push_back(st);
  };
  int32_t from = 0;
  for (int32_t t = 1; t <= p.n; ++t) {
    if (t < p.n && continues(t)) continue;
    add(from, t);
    from = t;
  }
}

}  // namespace

std::shared_ptr<const Shape> build_shape(const GroupGraph& g, bool stretches, void (*poll)(void*), void* context) {
  auto shape = std::make_shared<Shape>();
  const auto states = static_cast<std::size_t>(g.states());
  shape->state_at.resize(states);
  for (std::size_t s = 0; s < states; ++s) shape->state_at[s] = static_cast<int32_t>(s);
  std::stable_sort(shape->state_at.begin(), shape->state_at.end(), [&](int32_t a, int32_t b) {
    const auto i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
    return g.level[i] != g.level[j] ? g.level[i] < g.level[j] : a < b;
  });
  for (std::size_t p = 0; p < states; ++p) {
    if (p == 0 || g.level[static_cast<std::size_t>(shape->state_at[p])] != g.level[static_cast<std::size_t>(shape->state_at[p - 1])]) {
      shape->level_begin.push_back(static_cast<int32_t>(p));
    }
  }
  shape->level_begin.push_back(static_cast<int32_t>(states));
  shape->place.resize(states);
  for (std::size_t p = 0; p < states; ++p) shape->place[static_cast<std::size_t>(shape->state_at[p])] = static_cast<int32_t>(p);
  shape->levels.push_back(finest(g, shape->place));
  poll(context);
  std::vector<int64_t> depth(states);
  std::vector<uint8_t> level(states);
  for (std::size_t p = 0; p < states; ++p) {
    depth[p] = g.depth[static_cast<std::size_t>(shape->state_at[p])];
    level[p] = g.level[static_cast<std::size_t>(shape->state_at[p])];
  }
  while (true) {
    Shape::Level& fine = shape->levels.back();
    const int32_t n = fine.pattern.n;
    if (n <= kCoarsest) break;
    std::vector<int64_t> coarse_depth;
    std::vector<uint8_t> coarse_level;
    std::vector<int32_t> coarse_lowest;
    const int shift = shape->levels.size() == 1 ? kFirstShift : 1;
    const Aggregation a = aggregate(shift, depth, level, fine.lowest_fine, coarse_depth, coarse_level, coarse_lowest);
    if (a.count > kShrinkAtLeast * n && n <= 4 * kCoarsest) break;
    Shape::Level next = coarser(fine, a);
    next.lowest_fine = std::move(coarse_lowest);
    depth = std::move(coarse_depth);
    level = std::move(coarse_level);
    shape->levels.push_back(std::move(next));
    poll(context);
  }
  galerkin(*shape);
  shape->shortcuts = stretches;
  if (stretches) {
    find_stretches_finest(shape->levels[0]);
    for (std::size_t l = 1; l < shape->levels.size(); ++l) find_stretches_coarse(shape->levels[l]);
  }
  return shape;
}



// ----- one batch's values, and the iteration -----

struct Workspace::Impl {
  // A cycle's arrays on a coarser level: its solution and right-hand side (the residual of the
  // level above, restricted as it is computed). On the finest level the cycle reads a basis
  // vector and leaves its result in the caller's vector.
  struct LevelValues {
    Array<LanesF> x, b;
  };

  Impl(const GroupGraph& graph, std::shared_ptr<const Shape> s) : g(graph), shape(std::move(s)) {
    levels.resize(shape->levels.size());
    for (std::size_t l = 1; l < levels.size(); ++l) {
      const auto n = static_cast<std::size_t>(shape->levels[l].pattern.n);
      levels[l].x.resize(n);
      levels[l].b.resize(n);
    }
    const auto n = static_cast<std::size_t>(g.states()) + 1;
    basis.resize(static_cast<std::size_t>(kRestart) + 1);
    for (auto& vec : basis) vec.resize(n);
    preconditioned.resize(static_cast<std::size_t>(kRestart));
    for (auto& vec : preconditioned) vec.resize(n);
    w.resize(n);
    visits.resize(n);
  }

  const GroupGraph& g;
  std::shared_ptr<const Shape> shape;
  std::vector<LevelValues> levels;
  // The Krylov basis, and each of its vectors preconditioned (flexible GMRES: the solution is
  // updated by the preconditioned vectors themselves, so a cycle need not be a fixed linear map).
  std::vector<Array<LanesF>> basis;
  std::vector<Array<LanesF>> preconditioned;
  // By place on the finest level (the caller reads the visits so too).
  Array<LanesF> w;
  LaneArray visits;
  // The right-hand side: the unit entering each lane's group at its entry, the first state
  // (zero everywhere else).
  int32_t entry_place = 0;
  Lanes entry_unit{};
  std::vector<LaneExtra> lane_extras;  // by place
  std::vector<LaneExtraF> lane_extras_f;
  // The finest level's list of predecessors past kWidth, of the places held.
  std::vector<Extra> extras;
  std::vector<ExtraF> extras_f;
  LaneArray coarsest;  // the coarsest level's solve, in doubles
  int32_t size[kLanes] = {};  // each lane's block (of the states in block order)
  // The places where a pass of the finest level has more to do than the kWidth predecessors:
  // a longer list, a lane's own transition, or a lane whose block ends (ascending; the rest
  // of the places, nearly all of them, take the plain step).
  std::vector<int32_t> special;
  // The places that any lane of the batch holds: of each level the first ones, up to the
  // highest lane's block. The passes of the finest level go over these alone; the rest of the
  // places stay zero in every vector (a solver takes its batches in ascending order, so its
  // blocks only grow, and a place is never written before it is held).
  std::vector<std::pair<int32_t, int32_t>> active;
  int32_t widest = 0;
  int count = 0;
  uint64_t updates = 0;
  void (*poll)(void*) = nullptr;
  void* context = nullptr;

  void maybe_poll(uint64_t n) {
    updates += n;
    if (updates >= kPollEvery) {
      updates = 0;
      poll(context);
    }
  }

  // The batch's values: on the finest level its blocks and its groups' own transitions,
  // then on each coarser level the Galerkin sums.
  int32_t place(int32_t state) const { return shape->place[static_cast<std::size_t>(state)]; }

  void prepare(const Batch& batch) {
    count = batch.count;
    for (int i = 0; i < kLanes; ++i) {
      size[i] = i < count ? g.group_size[static_cast<std::size_t>(batch.first + i)] : 0;
    }
    // Should a batch hold fewer states than one before it, its passes go over as many places
    // as that one's did (the lanes are zero beyond their blocks either way).
    widest = std::max(widest, *std::max_element(size, size + kLanes));
    active.clear();
    const std::vector<int32_t>& begin = shape->level_begin;
    for (std::size_t k = 0; k + 1 < begin.size(); ++k) {
      const auto from = shape->state_at.begin() + begin[k], to = shape->state_at.begin() + begin[k + 1];
      const auto end = static_cast<int32_t>(std::lower_bound(from, to, widest) - shape->state_at.begin());
      if (end > begin[k]) active.emplace_back(begin[k], end);
    }
    // Only the rows of the places held are ever computed: the lists keep those alone.
    auto held = [&](int32_t t) { return shape->state_at[static_cast<std::size_t>(t)] < widest; };
    const Shape::Level& f = shape->levels[0];
    extras.clear();
    extras_f.clear();
    for (std::size_t i = 0; i < f.extras.size(); ++i) {
      if (!held(f.extras[i].to)) continue;
      extras.push_back(f.extras[i]);
      extras_f.push_back(f.extras_f[i]);
    }
    // The variants of the batch's groups move a transition's chance to their own target.
    lane_extras.clear();
    auto add = [&](int lane, int32_t t, int32_t s, double chance) {
      if (!held(t)) return;
      LaneExtra e{t, s, {}};
      e.weight.x[lane] = chance;
      lane_extras.push_back(e);
    };
    const auto first = std::lower_bound(g.variants.begin(), g.variants.end(), batch.first,
                                        [](const Variant& v, int64_t e) { return v.entry < e; });
    for (auto v = first; v != g.variants.end() && v->entry < batch.first + count; ++v) {
      const int lane = static_cast<int>(v->entry - batch.first);
      if (v->state >= size[lane]) continue;
      const double chance = kChance[v->cover];
      const Successor highest = g.target(v->entry, v->state, v->cover);
      if (highest.is_state()) add(lane, place(highest.state()), place(v->state), -chance);
      if (v->target.is_state()) add(lane, place(v->target.state()), place(v->state), chance);
    }
    std::stable_sort(lane_extras.begin(), lane_extras.end(),
                     [](const LaneExtra& a, const LaneExtra& b) { return a.to < b.to; });
    lane_extras_f.clear();
    for (const LaneExtra& e : lane_extras) {
      LaneExtraF ef{e.to, e.from, {}};
      for (int i = 0; i < kLanes; ++i) ef.weight.x[i] = static_cast<float>(e.weight.x[i]);
      lane_extras_f.push_back(ef);
    }
    special.clear();
    for (const Extra& e : extras) special.push_back(e.to);
    for (const LaneExtra& e : lane_extras) special.push_back(e.to);
    const int32_t lowest = *std::min_element(size, size + kLanes);
    for (int32_t state = lowest; state < widest; ++state) special.push_back(place(state));
    entry_place = place(0);
    special.push_back(entry_place);
    for (int i = 0; i < kLanes; ++i) entry_unit.x[i] = i < count ? 1.0 : 0.0;
    std::sort(special.begin(), special.end());
    special.erase(std::unique(special.begin(), special.end()), special.end());
  }

  // f(t) for every place held, in ascending order.
  template <class F>
  BREVANT_INLINE void each_held(F&& f) const {
    for (const auto& [from, to] : active) {
      for (int32_t t = from; t < to; ++t) f(t);
    }
  }

  // Calls full(t) for the special places held, and for the others stretched(s, from, to) over
  // the places [from, to) of each stretch s (walking them the same way) and plain(t) for the
  // rest: every place once, in ascending order of t or descending.
  template <bool Forward, class Plain, class Stretched, class Full>
  BREVANT_INLINE void each_place(Plain&& plain, Stretched&& stretched, Full&& full) const {
    const std::vector<Stretch>& runs = shape->levels[0].stretches;
    const auto count = static_cast<std::ptrdiff_t>(runs.size());
    if (Forward) {
      std::size_t next = 0;
      for (const auto& [from, to] : active) {
        // The first stretch that ends past `from`.
        auto r = std::upper_bound(runs.begin(), runs.end(), from, [](int32_t t, const Stretch& x) { return t < x.to; }) - runs.begin();
        int32_t t = from;
        while (t < to) {
          const int32_t stop = next < special.size() ? std::min(special[next], to) : to;
          while (t < stop) {
            while (r < count && runs[static_cast<std::size_t>(r)].to <= t) ++r;
            if (r < count && runs[static_cast<std::size_t>(r)].from <= t) {
              const int32_t end = std::min(runs[static_cast<std::size_t>(r)].to, stop);
              stretched(runs[static_cast<std::size_t>(r)], t, end);
              t = end;
            } else {
              const int32_t end = r < count ? std::min(runs[static_cast<std::size_t>(r)].from, stop) : stop;
              for (; t < end; ++t) plain(t);
            }
          }
          if (t < to) {
            full(t++);
            ++next;
          }
        }
      }
    } else {
      auto next = static_cast<std::ptrdiff_t>(special.size()) - 1;
      for (auto range = active.rbegin(); range != active.rend(); ++range) {
        const int32_t from = range->first;
        int32_t t = range->second - 1;
        // The last stretch that begins at or before t.
        auto r = std::upper_bound(runs.begin(), runs.end(), t, [](int32_t at, const Stretch& x) { return at < x.from; }) - runs.begin() - 1;
        while (t >= from) {
          const int32_t stop = next >= 0 ? std::max(special[static_cast<std::size_t>(next)], from - 1) : from - 1;
          while (t > stop) {
            while (r >= 0 && runs[static_cast<std::size_t>(r)].from > t) --r;
            if (r >= 0 && runs[static_cast<std::size_t>(r)].to > t) {
              const int32_t begin = std::max(runs[static_cast<std::size_t>(r)].from, stop + 1);
              stretched(runs[static_cast<std::size_t>(r)], begin, t + 1);
              t = begin - 1;
            } else {
              const int32_t end = r >= 0 ? std::max(runs[static_cast<std::size_t>(r)].to - 1, stop) : stop;
              for (; t > end; --t) plain(t);
            }
          }
          if (t >= from) {
            full(t--);
            --next;
          }
        }
      }
    }
  }

  // The same over every row of a coarser level (none special): stretched(s, from, to) over
  // each stretch, general(t) for the rest.
  template <bool Forward, class General, class Stretched>
  BREVANT_INLINE static void each_row(const Shape::Level& level, General&& general, Stretched&& stretched) {
    const std::vector<Stretch>& runs = level.stretches;
    const int32_t n = level.pattern.n;
    if (Forward) {
      int32_t t = 0;
      for (const Stretch& r : runs) {
        for (; t < r.from; ++t) general(t);
        stretched(r, r.from, r.to);
        t = r.to;
      }
      for (; t < n; ++t) general(t);
    } else {
      int32_t t = n - 1;
      for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
        for (; t >= r->to; --t) general(t);
        stretched(*r, r->from, r->to);
        t = r->from - 1;
      }
      for (; t >= 0; --t) general(t);
    }
  }

  // t over [from, to), ascending or descending.
  template <bool Forward, class F>
  BREVANT_INLINE static void along(int32_t from, int32_t to, F&& f) {
    if (Forward) {
      for (int32_t t = from; t < to; ++t) f(t);
    } else {
      for (int32_t t = to - 1; t >= from; --t) f(t);
    }
  }

  // 1 in the lanes whose group holds the state at place t.
  BREVANT_INLINE Vec mask_of(int32_t t) const {
    const int32_t state = shape->state_at[static_cast<std::size_t>(t)];
    Vec m;
    for (int i = 0; i < kLanes; ++i) m[i] = state < size[i] ? 1.0 : 0.0;
    return m;
  }

  BREVANT_INLINE VecF mask_of_f(int32_t t) const {
    const int32_t state = shape->state_at[static_cast<std::size_t>(t)];
    VecF m;
    for (int i = 0; i < kLanes; ++i) m[i] = state < size[i] ? 1.0f : 0.0f;
    return m;
  }

  // The coarsest level: its LU factors applied to every lane, in doubles.
  BREVANT_VECTOR_CLONES void solve_coarsest(const Array<LanesF>& b, Array<LanesF>& xf) {
    const Shape::Level& sl = shape->levels.back();
    const auto n = static_cast<std::size_t>(sl.pattern.n);
    const double* a = sl.dense.data();
    LaneArray& x = coarsest;
    x.resize(n);
    for (std::size_t t = 0; t < n; ++t) store(x[t], wide(b[t]));
    for (std::size_t k = 0; k < n; ++k) {
      std::swap(x[k], x[static_cast<std::size_t>(sl.pivot[k])]);
      const Vec xk = load(x[k]);
      for (std::size_t r = k + 1; r < n; ++r) store(x[r], load(x[r]) - a[r * n + k] * xk);
    }
    for (std::size_t k = n; k-- > 0;) {
      Vec s = load(x[k]);
      for (std::size_t c = k + 1; c < n; ++c) s -= a[k * n + c] * load(x[c]);
      const double d = a[k * n + k];
      store(x[k], d != 0.0 ? s / d : Vec{});
    }
    for (std::size_t t = 0; t < n; ++t) store(xf[t], narrow(load(x[t])));
  }

  // The finest level's arrays as a pass reads them, held in a value of the pass's own: the
  // compiler then keeps them in registers, where it reads a level's members again after every
  // store of the pass (which, for all it knows, could change them).
  struct FinestView {
    const int32_t* pred;
    const uint8_t* weight_code;
    const double* weights;
    const float* chance_f;
    const uint8_t* loop_code;
    const double* loop_diagonal;
    explicit FinestView(const Shape::Level& f)
        : pred(f.pred.data()), weight_code(f.weight_code.data()), weights(f.weights.data()),
          chance_f(f.chance_f.data()), loop_code(f.loop_code.data()), loop_diagonal(f.loop_diagonal.data()) {}
  };

  // What flows into state t of the finest level from its predecessors in their fixed places.
  template <class L>
  BREVANT_INLINE static Vec inflow(const FinestView& f, const L* xs, int32_t t) {
    const int32_t* p = f.pred + kWidth * static_cast<std::size_t>(t);
    const uint8_t* c = f.weight_code + kWidth * static_cast<std::size_t>(t);
    const double* w = f.weights;
    return (w[c[0]] * wide(xs[p[0]]) + w[c[1]] * wide(xs[p[1]])) + (w[c[2]] * wide(xs[p[2]]) + w[c[3]] * wide(xs[p[3]]));
  }
  // In floats; with Behind, of the predecessors before t alone, the others read as the zero
  // place (a sweep from zero: those are zero yet, and are not read).
  template <bool Behind = false>
  BREVANT_INLINE static VecF inflow_f(const FinestView& f, const LanesF* xs, int32_t t, int32_t zero = 0) {
    const int32_t* p = f.pred + kWidth * static_cast<std::size_t>(t);
    const float* w = f.chance_f + kWidth * static_cast<std::size_t>(t);
    auto at = [&](int k) BREVANT_INLINE_LAMBDA { return load(xs[Behind && p[k] >= t ? zero : p[k]]); };
    return (w[0] * at(0) + w[1] * at(1)) + (w[2] * at(2) + w[3] * at(3));
  }

  // A lane vector of s in every lane.
  template <class V, class S>
  BREVANT_INLINE static V splat(S s) {
    V v;
    for (int i = 0; i < kLanes; ++i) v[i] = s;
    return v;
  }
  // A lane vector read as floats or as doubles.
  template <class V, class L>
  BREVANT_INLINE static V as(const L& l) {
    if constexpr (std::is_same_v<V, VecF>) {
      return load(l);
    } else {
      return wide(l);
    }
  }

  // What flows into the places of a stretch from their C predecessors in fixed places, counted
  // from the place `base` of it: inflow's sum (the places past C add zero, as the zero place
  // does there), with the stretch's chances in floats (V = VecF) or doubles (V = Vec).
  template <int C, class V, class L>
  struct StretchInflow {
    const L* x[kWidth];
    V w[kWidth];
    // With `behind`, the predecessors past each place (zero yet, in a sweep from zero) are not
    // read: their chance is zero and they read the place itself, which the step writes anyway.
    StretchInflow(const Stretch& s, const L* xs, int32_t base, bool behind = false) {
      for (std::size_t k = 0; k < kWidth; ++k) {
        const bool ahead = behind && static_cast<int>(k) < C && s.offset[k] >= 0;
        x[k] = xs + base + (static_cast<int>(k) < C && !ahead ? s.offset[k] : 0);
        if constexpr (std::is_same_v<V, VecF>) {
          w[k] = splat<V>(ahead ? 0.0f : s.value[k]);
        } else {
          w[k] = splat<V>(ahead ? 0.0 : s.chance[k]);
        }
      }
    }
    template <int K>
    BREVANT_INLINE V term(int32_t i) const {
      if constexpr (K < C) {
        return w[K] * as<V>(x[K][i]);
      } else {
        return V{};
      }
    }
    // Into place base + i.
    BREVANT_INLINE V at(int32_t i) const { return (term<0>(i) + term<1>(i)) + (term<2>(i) + term<3>(i)); }
  };
  static constexpr int kFixed = static_cast<int>(kWidth);

  // A stretch of a coarser level: its C entries' values, and where each reads x, counted from
  // the place `base` of it.
  template <int C>
  struct CoarseStretch {
    const LanesF* x[kStretchWidth];
    VecF v[kStretchWidth];
    CoarseStretch(const Stretch& s, const LanesF* xs, int32_t base) {
      for (int j = 0; j < C; ++j) {
        x[j] = xs + base + s.offset[j];
        v[j] = splat<VecF>(s.value[j]);
      }
    }
    // acc less, or plus, each entry's value times its x at place base + i, in the entries' order.
    BREVANT_INLINE VecF less(VecF acc, int32_t i) const {
      for (int j = 0; j < C; ++j) acc -= v[j] * load(x[j][i]);
      return acc;
    }
    BREVANT_INLINE VecF plus(VecF acc, int32_t i) const {
      for (int j = 0; j < C; ++j) acc += v[j] * load(x[j][i]);
      return acc;
    }
  };

  // Gauss-Seidel over the finest level, forward or backward: x_t = (b_t + sum of chance *
  // x_s over the predecessors s of t) / (1 - loop), zero where a lane's block ends.
  // The direction is a constant of each copy, so that its loop keeps nothing but the sweep.
  // FromZero (forward): the sweep from x = 0, whatever x holds: the predecessors past a place
  // are zero yet, so they are not read (nor x cleared before): the same floats as clearing x
  // and sweeping, for a pass less and the reads ahead.
  template <bool Forward, bool FromZero = false>
  BREVANT_INLINE void smooth_finest(const Array<LanesF>& b, Array<LanesF>& x) {
    static_assert(Forward || !FromZero);
    const Shape::Level& f = shape->levels[0];
    const FinestView view(f);
    const int32_t n = f.pattern.n;
    // The lists by state, walked the way the sweep goes: the next place to look, counted from
    // the end going backward.
    const auto count_extras = static_cast<std::ptrdiff_t>(extras_f.size());
    const auto lanes = static_cast<std::ptrdiff_t>(lane_extras_f.size());
    const std::ptrdiff_t step = Forward ? 1 : -1;
    std::ptrdiff_t extra = Forward ? 0 : count_extras - 1;
    std::ptrdiff_t lane = Forward ? 0 : lanes - 1;
    LanesF* xs = x.data();
    const int32_t lowest = *std::min_element(size, size + kLanes);
    const int32_t* state_at = shape->state_at.data();
    const LanesF* bs = b.data();
    const float* loop_inverse = f.loop_inverse_by_state_f.data();
    auto plain = [&](int32_t t) {
      const VecF acc = load(bs[t]) + inflow_f<FromZero>(view, xs, t, n);
      store(xs[t], acc * loop_inverse[t]);
    };
    auto full = [&](int32_t t) {
      VecF acc = load(bs[t]) + inflow_f<FromZero>(view, xs, t, n);
      for (; extra >= 0 && extra < count_extras && extras_f[static_cast<std::size_t>(extra)].to == t; extra += step) {
        const ExtraF& ex = extras_f[static_cast<std::size_t>(extra)];
        if (!FromZero || ex.from < t) acc += ex.weight * load(xs[ex.from]);
      }
      for (; lane >= 0 && lane < lanes && lane_extras_f[static_cast<std::size_t>(lane)].to == t; lane += step) {
        const LaneExtraF& ex = lane_extras_f[static_cast<std::size_t>(lane)];
        if (!FromZero || ex.from < t) acc += load(ex.weight) * load(xs[ex.from]);
      }
      const float inverse = loop_inverse[t];
      if (state_at[t] < lowest) {
        store(xs[t], acc * inverse);
      } else {
        store(xs[t], acc * inverse * mask_of_f(t));
      }
    };
    auto stretched = [&](const Stretch& s, int32_t from, int32_t to) BREVANT_INLINE_LAMBDA {
      with_count<kFixed>(s.count, [&]<int C>() BREVANT_INLINE_LAMBDA {
        const StretchInflow<C, VecF, LanesF> in(s, xs, from, FromZero);
        const float inverse = s.inverse;
        LanesF* xh = xs + from;
        const LanesF* bh = bs + from;
        along<Forward>(0, to - from, [&](int32_t i) BREVANT_INLINE_LAMBDA { store(xh[i], (load(bh[i]) + in.at(i)) * inverse); });
      });
    };
    each_place<Forward>(plain, stretched, full);
    maybe_poll(static_cast<uint64_t>(n));
  }

  BREVANT_VECTOR_CLONES void smooth_finest_forward(const Array<LanesF>& b, Array<LanesF>& x) {
    smooth_finest<true>(b, x);
  }
  BREVANT_VECTOR_CLONES void smooth_finest_backward(const Array<LanesF>& b, Array<LanesF>& x) {
    smooth_finest<false>(b, x);
  }
  BREVANT_VECTOR_CLONES void smooth_finest_from_zero(const Array<LanesF>& b, Array<LanesF>& x) {
    smooth_finest<true, true>(b, x);
  }

  // In the cycle, on the finest level: b - A x (zero outside each block), in floats, each place's
  // added to its aggregate's place of `coarse` as it is computed (ascending, as a pass of its own
  // over the residual would add them).
  BREVANT_VECTOR_CLONES void restricted_residual_finest(const Array<LanesF>& b, const Array<LanesF>& x, Array<LanesF>& coarse) {
    const Shape::Level& f = shape->levels[0];
    const FinestView view(f);
    const int32_t* aggregate = f.aggregate.data();
    LanesF* cs = coarse.data();
    auto add = [&](int32_t t, VecF r) BREVANT_INLINE_LAMBDA {
      LanesF& target = cs[aggregate[t]];
      store(target, load(target) + r);
    };
    const int32_t n = f.pattern.n;
    const ExtraF* extra = extras_f.data();
    const ExtraF* const extra_end = extra + extras_f.size();
    const LaneExtraF* lane = lane_extras_f.data();
    const LaneExtraF* const lane_end = lane + lane_extras_f.size();
    const LanesF* xs = x.data();
    const LanesF* bs = b.data();
    const float* loop_diagonal = f.loop_diagonal_by_state_f.data();
    auto own = [&](int32_t t) {
      return loop_diagonal[t] * load(xs[t]) - inflow_f(view, xs, t);
    };
    auto plain = [&](int32_t t) { add(t, load(bs[t]) - own(t)); };
    auto full = [&](int32_t t) {
      VecF acc = own(t);
      for (; extra != extra_end && extra->to == t; ++extra) acc -= extra->weight * load(xs[extra->from]);
      for (; lane != lane_end && lane->to == t; ++lane) acc -= load(lane->weight) * load(xs[lane->from]);
      add(t, (load(bs[t]) - acc) * mask_of_f(t));
    };
    auto stretched = [&](const Stretch& s, int32_t from, int32_t to) BREVANT_INLINE_LAMBDA {
      with_count<kFixed>(s.count, [&]<int C>() BREVANT_INLINE_LAMBDA {
        const StretchInflow<C, VecF, LanesF> in(s, xs, from);
        const float diagonal = s.diagonal;
        const LanesF* xh = xs + from;
        const LanesF* bh = bs + from;
        along<true>(0, to - from, [&](int32_t i) BREVANT_INLINE_LAMBDA { add(from + i, load(bh[i]) - (diagonal * load(xh[i]) - in.at(i))); });
      });
    };
    each_place<true>(plain, stretched, full);
    maybe_poll(static_cast<uint64_t>(n));
  }

  // (A x)_t on the finest level, in doubles, at a place with nothing but its kWidth predecessors.
  template <class L>
  BREVANT_INLINE static Vec plain_product(const FinestView& f, const L* xs, int32_t t) {
    const double d = f.loop_diagonal[f.loop_code[static_cast<std::size_t>(t)]];
    return d * wide(xs[t]) - inflow(f, xs, t);
  }
  // The same at any place, the lists by state walked along with t (ascending).
  template <class L>
  BREVANT_INLINE Vec row_product(const FinestView& f, const L* xs, int32_t t, const Extra*& extra,
                                 const LaneExtra*& lane) const {
    const Extra* const extra_end = extras.data() + extras.size();
    const LaneExtra* const lane_end = lane_extras.data() + lane_extras.size();
    Vec acc = plain_product(f, xs, t);
    for (; extra != extra_end && extra->to == t; ++extra) acc -= extra->weight * wide(xs[extra->from]);
    for (; lane != lane_end && lane->to == t; ++lane) acc -= load(lane->weight) * wide(xs[lane->from]);
    return acc;
  }

  // On the finest level: out = e - A x (zero outside each block; e the unit at the entry),
  // computed in doubles and kept in floats times `scale`; returns the squares of the scaled
  // doubles summed, lane by lane.
  BREVANT_VECTOR_CLONES Lanes residual_finest(const LaneArray& x, Vec scale, Array<LanesF>& out) {
    const Shape::Level& f = shape->levels[0];
    const FinestView view(f);
    const int32_t n = f.pattern.n;
    const Extra* extra = extras.data();
    const LaneExtra* lane = lane_extras.data();
    const Lanes* xs = x.data();
    Vec squares{};
    auto keep = [&](int32_t t, Vec rt) {
      rt *= scale;
      store(out[static_cast<std::size_t>(t)], narrow(rt));
      squares += rt * rt;
    };
    auto plain = [&](int32_t t) {
      keep(t, Vec{} - plain_product(view, xs, t));
    };
    auto full = [&](int32_t t) {
      const Vec acc = row_product(view, xs, t, extra, lane);
      const Vec bt = t == entry_place ? load(entry_unit) : Vec{};
      keep(t, (bt - acc) * mask_of(t));
    };
    auto stretched = [&](const Stretch& s, int32_t from, int32_t to) BREVANT_INLINE_LAMBDA {
      with_count<kFixed>(s.count, [&]<int C>() BREVANT_INLINE_LAMBDA {
        const StretchInflow<C, Vec, Lanes> in(s, xs, from);
        const double diagonal = s.loop_diagonal;
        const Lanes* xh = xs + from;
        along<true>(0, to - from, [&](int32_t i) BREVANT_INLINE_LAMBDA { keep(from + i, Vec{} - (diagonal * wide(xh[i]) - in.at(i))); });
      });
    };
    each_place<true>(plain, stretched, full);
    maybe_poll(static_cast<uint64_t>(n));
    Lanes sums;
    store(sums, squares);
    return sums;
  }

  // GMRES's step: w = A z (zero outside each block) and, in the same pass, its projections
  // d[k] = w . (scale[k] basis[k]) for k <= j (summed in the order of the places, as a pass of
  // their own would) and, in d[j + 1], w . w.
  BREVANT_VECTOR_CLONES void product_and_projections(const Array<LanesF>& z, Array<LanesF>& w, int j,
                                                     const Vec* scale, Lanes* d) {
    const Shape::Level& f = shape->levels[0];
    const FinestView view(f);
    const int32_t n = f.pattern.n;
    const Extra* extra = extras.data();
    const LaneExtra* lane = lane_extras.data();
    const LanesF* xs = z.data();
    const LanesF* v[kRestart + 1];
    for (int k = 0; k <= j; ++k) v[k] = basis[static_cast<std::size_t>(k)].data();
    Vec sums[kRestart + 2] = {};
    auto project = [&](int32_t t, Vec wt) {
      store(w[static_cast<std::size_t>(t)], narrow(wt));
      wt = wide(w[static_cast<std::size_t>(t)]);
      for (int k = 0; k <= j; ++k) sums[k] += wt * (wide(v[k][t]) * scale[k]);
      sums[j + 1] += wt * wt;
    };
    auto plain = [&](int32_t t) {
      project(t, plain_product(view, xs, t));
    };
    auto full = [&](int32_t t) {
      project(t, row_product(view, xs, t, extra, lane) * mask_of(t));
    };
    auto stretched = [&](const Stretch& s, int32_t from, int32_t to) BREVANT_INLINE_LAMBDA {
      with_count<kFixed>(s.count, [&]<int C>() BREVANT_INLINE_LAMBDA {
        const StretchInflow<C, Vec, LanesF> in(s, xs, from);
        const double diagonal = s.loop_diagonal;
        const LanesF* xh = xs + from;
        along<true>(0, to - from, [&](int32_t i) BREVANT_INLINE_LAMBDA { project(from + i, diagonal * wide(xh[i]) - in.at(i)); });
      });
    };
    each_place<true>(plain, stretched, full);
    for (int k = 0; k <= j + 1; ++k) store(d[k], sums[k]);
    maybe_poll(static_cast<uint64_t>(n));
  }

  // Gauss-Seidel over a level, forward or backward.
  template <bool Forward>
  BREVANT_INLINE void smooth_coarse(std::size_t l, const Array<LanesF>& b, Array<LanesF>& x) {
    const Shape::Level& sl = shape->levels[l];
    const Pattern& p = sl.pattern;
    const int32_t n = p.n;
    const int32_t* start = p.start.data();
    const int32_t* column = p.column.data();
    const float* value = sl.value_f.data();
    const float* inverse = sl.inverse_f.data();
    LanesF* xs = x.data();
    const LanesF* bs = b.data();
    auto general = [&](int32_t t) BREVANT_INLINE_LAMBDA {
      VecF acc = load(bs[t]);
      for (int32_t j = start[t]; j < start[t + 1]; ++j) acc -= value[j] * load(xs[column[j]]);
      store(xs[t], acc * inverse[t]);
    };
    auto stretched = [&](const Stretch& s, int32_t from, int32_t to) BREVANT_INLINE_LAMBDA {
      with_count<kStretchWidth>(s.count, [&]<int C>() BREVANT_INLINE_LAMBDA {
        const CoarseStretch<C> entries(s, xs, from);
        const float inv = s.inverse;
        LanesF* xh = xs + from;
        const LanesF* bh = bs + from;
        along<Forward>(0, to - from, [&](int32_t i) BREVANT_INLINE_LAMBDA { store(xh[i], entries.less(load(bh[i]), i) * inv); });
      });
    };
    each_row<Forward>(sl, general, stretched);
    maybe_poll(static_cast<uint64_t>(n));
  }

  BREVANT_VECTOR_CLONES void smooth_coarse_forward(std::size_t l, const Array<LanesF>& b, Array<LanesF>& x) {
    smooth_coarse<true>(l, b, x);
  }
  BREVANT_VECTOR_CLONES void smooth_coarse_backward(std::size_t l, const Array<LanesF>& b, Array<LanesF>& x) {
    smooth_coarse<false>(l, b, x);
  }
  void smooth(bool forward, std::size_t l, const Array<LanesF>& b, Array<LanesF>& x) {
    if (l == 0) {
      forward ? smooth_finest_forward(b, x) : smooth_finest_backward(b, x);
    } else {
      forward ? smooth_coarse_forward(l, b, x) : smooth_coarse_backward(l, b, x);
    }
  }

  // b - A x on level l, each place's added to its aggregate's place of `coarse` (the next
  // level's right-hand side) as it is computed, in ascending order.
  BREVANT_VECTOR_CLONES void restricted_residual(std::size_t l, const Array<LanesF>& b, const Array<LanesF>& x, Array<LanesF>& coarse) {
    if (l == 0) return restricted_residual_finest(b, x, coarse);
    const Shape::Level& sl = shape->levels[l];
    const Pattern& p = sl.pattern;
    const float* value = sl.value_f.data();
    const float* diagonal = sl.diagonal_f.data();
    const int32_t* start = p.start.data();
    const int32_t* column = p.column.data();
    const LanesF* xs = x.data();
    const LanesF* bs = b.data();
    const int32_t* aggregate = sl.aggregate.data();
    LanesF* cs = coarse.data();
    auto add = [&](int32_t t, VecF r) BREVANT_INLINE_LAMBDA {
      LanesF& target = cs[aggregate[t]];
      store(target, load(target) + r);
    };
    auto general = [&](int32_t t) BREVANT_INLINE_LAMBDA {
      VecF acc = diagonal[t] * load(xs[t]);
      for (int32_t j = start[t]; j < start[t + 1]; ++j) acc += value[j] * load(xs[column[j]]);
      add(t, load(bs[t]) - acc);
    };
    auto stretched = [&](const Stretch& s, int32_t from, int32_t to) BREVANT_INLINE_LAMBDA {
      with_count<kStretchWidth>(s.count, [&]<int C>() BREVANT_INLINE_LAMBDA {
        const CoarseStretch<C> entries(s, xs, from);
        const float d = s.diagonal;
        const LanesF* xh = xs + from;
        const LanesF* bh = bs + from;
        along<true>(0, to - from, [&](int32_t i) BREVANT_INLINE_LAMBDA { add(from + i, load(bh[i]) - entries.plus(d * load(xh[i]), i)); });
      });
    };
    each_row<true>(sl, general, stretched);
    maybe_poll(static_cast<uint64_t>(p.n));
  }

  // One V-cycle from zero: x ~ A^-1 b on level l.
  BREVANT_VECTOR_CLONES void cycle(std::size_t l, const Array<LanesF>& b, Array<LanesF>& x) {
    // The first sweep is from zero: on the finest level it reads nothing ahead and x is not
    // cleared (unless every pass goes place by place); a coarser level is cleared first. On the
    // finest level only the places held: the others stay zero.
    auto first_sweep = [&](std::size_t level) {
      if (level == 0 && shape->shortcuts) return smooth_finest_from_zero(b, x);
      if (level == 0) {
        each_held([&](int32_t t) { x[static_cast<std::size_t>(t)] = LanesF{}; });
      } else {
        std::fill(x.begin(), x.end(), LanesF{});
      }
      smooth(true, level, b, x);
    };
    if (levels.size() == 1) {  // a group small enough for sweeps alone
      first_sweep(0);
      for (int k = 1; k < kSmoothing; ++k) smooth(true, 0, b, x);
      for (int k = 0; k < kSmoothing; ++k) smooth(false, 0, b, x);
      return;
    }
    if (l + 1 == levels.size()) {
      solve_coarsest(b, x);
      return;
    }
    const int sweeps = l == 0 ? kSmoothing : kCoarseSmoothing;
    first_sweep(l);
    for (int k = 1; k < sweeps; ++k) smooth(true, l, b, x);
    LevelValues& c = levels[l + 1];
    std::fill(c.b.begin(), c.b.end(), LanesF{});
    restricted_residual(l, b, x, c.b);
    const std::vector<int32_t>& agg = shape->levels[l].aggregate;
    auto prolong = [&](std::size_t t) { store(x[t], load(x[t]) + load(c.x[static_cast<std::size_t>(agg[t])])); };
    cycle(l + 1, c.b, c.x);
    if (l == 0) {
      each_held([&](int32_t t) { prolong(static_cast<std::size_t>(t)); });
    } else {
      for (std::size_t t = 0; t < agg.size(); ++t) prolong(t);
    }
    for (int k = 0; k < sweeps; ++k) smooth(false, l, b, x);
  }

  // Zero outside each lane's block (of the places held).
  void mask(LaneArray& x) const {
    const int32_t lowest = *std::min_element(size, size + kLanes);
    each_held([&](int32_t t) {
      const int32_t state = shape->state_at[static_cast<std::size_t>(t)];
      if (state < lowest) return;
      for (int i = 0; i < kLanes; ++i) {
        if (state >= size[i]) x[static_cast<std::size_t>(t)].x[i] = 0.0;
      }
    });
  }

  // basis[j + 1] = (w - sum of coefficient[k] basis[k] over k <= j) * factor, and the
  // squares of its doubles summed.
  // The pass for j + 1 basis vectors, their number a constant where it is small (a restart
  // rarely goes past a few), so that the loop keeps the coefficients in registers.
  template <int Known>
  BREVANT_INLINE Vec take_off_of(int j, const Vec* coefficient, Vec factor) {
    const int count = Known > 0 ? Known : j + 1;
    const LanesF* v[kRestart + 1];
    Vec c[kRestart + 1];
    for (int k = 0; k < count; ++k) {
      v[k] = basis[static_cast<std::size_t>(k)].data();
      c[k] = coefficient[k];
    }
    LanesF* next = basis[static_cast<std::size_t>(j) + 1].data();
    const LanesF* ws = w.data();
    Vec squares{};
    each_held([&](int32_t t) {
      Vec wt = wide(ws[t]);
      for (int k = 0; k < count; ++k) wt -= c[k] * wide(v[k][t]);
      wt *= factor;
      store(next[t], narrow(wt));
      squares += wt * wt;
    });
    return squares;
  }
  BREVANT_VECTOR_CLONES Vec take_off(int j, const Vec* coefficient, Vec factor) {
    switch (j) {
      case 0: return take_off_of<1>(j, coefficient, factor);
      case 1: return take_off_of<2>(j, coefficient, factor);
      case 2: return take_off_of<3>(j, coefficient, factor);
      case 3: return take_off_of<4>(j, coefficient, factor);
      default: return take_off_of<0>(j, coefficient, factor);
    }
  }

  // visits += the sum of y[k] preconditioned[k] over k < steps.
  template <int Known>
  BREVANT_INLINE void update_of(int steps, const Vec* y) {
    const int count = Known > 0 ? Known : steps;
    const LanesF* z[kRestart];
    Vec c[kRestart];
    for (int k = 0; k < count; ++k) {
      z[k] = preconditioned[static_cast<std::size_t>(k)].data();
      c[k] = y[k];
    }
    Lanes* xs = visits.data();
    each_held([&](int32_t t) {
      Vec sum{};
      for (int k = 0; k < count; ++k) sum += c[k] * wide(z[k][t]);
      store(xs[t], load(xs[t]) + sum);
    });
  }
  BREVANT_VECTOR_CLONES void update(int steps, const Vec* y) {
    switch (steps) {
      case 1: return update_of<1>(steps, y);
      case 2: return update_of<2>(steps, y);
      case 3: return update_of<3>(steps, y);
      case 4: return update_of<4>(steps, y);
      default: return update_of<0>(steps, y);
    }
  }

  BREVANT_VECTOR_CLONES SolveReport gmres() {
    SolveReport report;
    double h[kRestart + 1][kRestart][kLanes];
    double cs[kRestart][kLanes], sn[kRestart][kLanes], gvec[kRestart + 1][kLanes];
    double last[kLanes];
    // Vector k of the basis is scale[k] times basis[k], each product taken where it is read.
    // Each is stored already near unit length, by a factor known before the pass that makes it
    // (`ahead`: for the first the residual GMRES estimated at the restart before, for the next
    // ones the length of w less its projections), so that the cycle reads it as it stands; its
    // exact length is measured in that pass.
    Vec scale[kRestart + 1];
    Vec ahead;
    for (int i = 0; i < kLanes; ++i) ahead[i] = 1.0;
    for (int restart = 0; restart < kMaximumRestarts; ++restart) {
      Lanes beta = residual_finest(visits, ahead, basis[0]);
      bool done = true;
      for (int i = 0; i < kLanes; ++i) {
        const double stored = std::sqrt(beta.x[i]);
        scale[0][i] = stored > 0 ? 1.0 / stored : 0.0;
        beta.x[i] = stored / ahead[i];
        report.residual[i] = beta.x[i];
        const bool stalled = restart > 0 && beta.x[i] > 0.5 * last[i];
        if (i < count && beta.x[i] > kAim && !(stalled && beta.x[i] <= kTolerance)) done = false;
        last[i] = beta.x[i];
      }
      if (done) {
        report.converged = true;
        return report;
      }
      for (int i = 0; i < kLanes; ++i) {
        for (int k = 0; k <= kRestart; ++k) gvec[k][i] = 0.0;
        gvec[0][i] = beta.x[i];
      }
      int steps = 0;
      for (int j = 0; j < kRestart; ++j) {
        // The cycle on basis vector j (as stored: it is near unit length, and the update below
        // takes z as it is, whatever its length).
        Array<LanesF>& z = preconditioned[static_cast<std::size_t>(j)];
        cycle(0, basis[static_cast<std::size_t>(j)], z);
        // Classical Gram-Schmidt: every projection from the pass that makes w, then one pass
        // that takes them off and measures what remains.
        Lanes projections[kRestart + 2];
        product_and_projections(z, w, j, scale, projections);
        Vec d[kRestart + 1];
        for (int k = 0; k <= j; ++k) d[k] = load(projections[k]);
        // What remains of w, by the lengths (the basis is orthonormal to about the floats'
        // precision): the factor it is stored by. Should the difference be lost to rounding,
        // any factor keeps the floats in range, and the pass measures the length.
        for (int i = 0; i < kLanes; ++i) {
          const double whole = projections[j + 1].x[i];
          double taken = 0;
          for (int k = 0; k <= j; ++k) taken += d[k][i] * d[k][i];
          const double remains = std::max(whole - taken, 1e-12 * whole);
          ahead[i] = remains > 0 ? 1.0 / std::sqrt(remains) : 1.0;
        }
        Vec coefficient[kRestart + 1];
        for (int k = 0; k <= j; ++k) coefficient[k] = d[k] * scale[k];
        const Vec norm2 = take_off(j, coefficient, ahead);
        for (int k = 0; k <= j; ++k) {
          for (int i = 0; i < kLanes; ++i) h[k][j][i] = d[k][i];
        }
        for (int i = 0; i < kLanes; ++i) {
          const double stored = std::sqrt(norm2[i]);
          h[j + 1][j][i] = stored / ahead[i];
          scale[j + 1][i] = stored > 0 ? 1.0 / stored : 0.0;
        }
        bool all_small = true;
        for (int i = 0; i < kLanes; ++i) {
          // Givens rotations of this lane's Hessenberg column.
          for (int k = 0; k < j; ++k) {
            const double a = h[k][j][i], b = h[k + 1][j][i];
            h[k][j][i] = cs[k][i] * a + sn[k][i] * b;
            h[k + 1][j][i] = -sn[k][i] * a + cs[k][i] * b;
          }
          const double a = h[j][j][i], b = h[j + 1][j][i];
          const double r = std::hypot(a, b);
          cs[j][i] = r > 0 ? a / r : 1.0;
          sn[j][i] = r > 0 ? b / r : 0.0;
          h[j][j][i] = r;
          h[j + 1][j][i] = 0.0;
          gvec[j + 1][i] = -sn[j][i] * gvec[j][i];
          gvec[j][i] = cs[j][i] * gvec[j][i];
          if (i < count && std::fabs(gvec[j + 1][i]) > std::max(0.5 * kAim, kBasisReach * beta.x[i])) all_small = false;
        }
        ++report.iterations;
        steps = j + 1;
        if (all_small) break;
      }
      // The next restart's residual is stored by its estimate here (where that has a
      // reciprocal in doubles).
      for (int i = 0; i < kLanes; ++i) {
        const double estimate = std::fabs(gvec[steps][i]);
        ahead[i] = estimate > 1e-300 ? 1.0 / estimate : 1.0;
      }
      // x += Z y, y from the triangle (Z the preconditioned basis: the update is the one the
      // residual was minimized for, whatever the rounding of the cycles).
      Vec y[kRestart];
      for (int i = 0; i < kLanes; ++i) {
        for (int k = steps - 1; k >= 0; --k) {
          double s = gvec[k][i];
          for (int c = k + 1; c < steps; ++c) s -= h[k][c][i] * y[c][i];
          y[k][i] = h[k][k][i] != 0.0 ? s / h[k][k][i] : 0.0;
        }
      }
      update(steps, y);
    }
    return report;
  }
};

Workspace::Workspace(const GroupGraph& graph, std::shared_ptr<const Shape> shape)
    : impl_(std::make_unique<Impl>(graph, std::move(shape))) {}
Workspace::~Workspace() = default;
const LaneArray& Workspace::visits() const { return impl_->visits; }
const std::vector<int32_t>& Workspace::place() const { return impl_->shape->place; }

SolveReport solve_batch(Workspace& workspace, const Batch& batch, const Start& start,
                        void (*poll)(void*), void* context) {
  Workspace::Impl& w = *workspace.impl_;
  w.poll = poll;
  w.context = context;
  w.prepare(batch);
  // Each lane's place on the line through the two starts, counted from the nearer one.
  double along[kLanes] = {};
  if (start.below != nullptr) {
    for (int i = 0; i < kLanes; ++i) {
      along[i] = static_cast<double>(batch.first + i - start.entry) / static_cast<double>(start.entry - start.below_entry);
    }
  }
  w.each_held([&](int32_t place) {
    const auto t = static_cast<std::size_t>(place);
    const double at = start.at != nullptr ? (*start.at)[t] : 0.0;
    const double rise = start.below != nullptr ? at - (*start.below)[t] : 0.0;
    for (int i = 0; i < kLanes; ++i) w.visits[t].x[i] = at + rise * along[i];
  });
  w.mask(w.visits);

  const SolveReport report = w.gmres();
  if (!report.converged) throw NotConverged{};
  return report;
}

}  // namespace brevant::odds::groups
