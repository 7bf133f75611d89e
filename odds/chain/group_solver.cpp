// GMRES with an aggregation multigrid over the lanes of a batch of groups (see
// group_solver.hpp). Every vector operation runs over the lanes at once; each lane keeps its
// own Krylov scalars, so the lanes are independent solves that share their reads.
#include "odds/chain/group_solver.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace brevant::odds::groups {
namespace {

// GMRES: the basis kept before a restart, the restarts allowed, and the residual (2-norm,
// against the entry's unit) at which a lane is done. At that residual the goal probability
// agrees with a solve to the rounding of the doubles within about 1e-14.
constexpr int kRestart = 24;
constexpr int kMaximumRestarts = 40;
constexpr double kTolerance = 1e-14;
// Multigrid: smoothing sweeps before and after the coarse correction; the coarsest level is
// solved directly once it holds at most this many states, or once aggregation stops
// shrinking it.
constexpr int kSmoothing = 2;
constexpr int kCoarsest = 96;
constexpr double kShrinkAtLeast = 0.85;
// How often the solve calls its poll, in lane-state updates.
constexpr uint64_t kPollEvery = 1 << 16;

// A level's matrix A (a square part of I - Q^T): off-diagonal entries by row, the diagonal
// apart.
struct Pattern {
  int32_t n = 0;
  std::vector<int32_t> start;  // n + 1
  std::vector<int32_t> column;
};

}  // namespace

class Shape {
 public:
  struct Level {
    Pattern pattern;
    // Fine level: each entry's chance (the weight of Q), each state's own loop.
    std::vector<double> chance, loop;
    // Towards the next level: each state's aggregate; each off-diagonal entry's place there
    // (>= 0 an off-diagonal entry, < 0 the diagonal of row -1 - place).
    std::vector<int32_t> aggregate, entry_to_coarse;
    // Per state: the lowest state of the finest level that it holds (blocks stay leading).
    std::vector<int32_t> lowest_fine;
  };
  std::vector<Level> levels;  // finest first; the last one is solved directly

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
Shape::Level finest(const GroupGraph& g) {
  const auto n = static_cast<std::size_t>(g.states());
  std::vector<std::vector<std::pair<int32_t, double>>> rows(n);
  Shape::Level level;
  level.loop.assign(n, 0.0);
  auto add = [&](int32_t t, int32_t s, double p) {
    if (t == s) {
      level.loop[static_cast<std::size_t>(t)] += p;
      return;
    }
    auto& row = rows[static_cast<std::size_t>(t)];
    for (auto& [column, weight] : row) {
      if (column == s) {
        weight += p;
        return;
      }
    }
    row.emplace_back(s, p);
  };
  for (std::size_t s = 0; s < n; ++s) {
    for (int c = 0; c < kCovers; ++c) {
      const Successor t = g.next[s * kCovers + static_cast<std::size_t>(c)];
      if (t.is_state()) add(t.state(), static_cast<int32_t>(s), kChance[c]);
    }
  }
  for (const Variant& v : g.variants) {
    if (v.target.is_state() && v.target.state() != v.state) add(v.target.state(), v.state, 0.0);
  }
  Pattern& p = level.pattern;
  p.n = static_cast<int32_t>(n);
  p.start.assign(n + 1, 0);
  for (std::size_t t = 0; t < n; ++t) {
    std::sort(rows[t].begin(), rows[t].end());
    p.start[t + 1] = p.start[t] + static_cast<int32_t>(rows[t].size());
    for (const auto& [column, weight] : rows[t]) {
      p.column.push_back(column);
      level.chance.push_back(weight);
    }
  }
  level.lowest_fine.resize(n);
  for (std::size_t t = 0; t < n; ++t) level.lowest_fine[t] = static_cast<int32_t>(t);
  return level;
}

// Aggregates of a level: states of one level of the strategy whose depths agree but for the
// lowest `shift` bits, numbered by the lowest finest state they hold.
struct Aggregation {
  std::vector<int32_t> of;  // per state
  int32_t count = 0;
};

Aggregation aggregate(const std::vector<int64_t>& key_depth, const std::vector<uint8_t>& key_level,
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
    const int64_t key = (key_depth[s] >> 1) * 256 + key_level[s];
    auto [it, fresh] = index.emplace(key, a.count);
    if (fresh) {
      ++a.count;
      coarse_depth.push_back(key_depth[s] >> 1);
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

}  // namespace

std::shared_ptr<const Shape> build_shape(const GroupGraph& g) {
  auto shape = std::make_shared<Shape>();
  shape->levels.push_back(finest(g));
  std::vector<int64_t> depth = g.depth;
  std::vector<uint8_t> level = g.level;
  while (true) {
    Shape::Level& fine = shape->levels.back();
    const int32_t n = fine.pattern.n;
    if (n <= kCoarsest) break;
    std::vector<int64_t> coarse_depth;
    std::vector<uint8_t> coarse_level;
    std::vector<int32_t> coarse_lowest;
    const Aggregation a = aggregate(depth, level, fine.lowest_fine, coarse_depth, coarse_level, coarse_lowest);
    if (a.count > kShrinkAtLeast * n && n <= 4 * kCoarsest) break;
    Shape::Level next = coarser(fine, a);
    next.lowest_fine = std::move(coarse_lowest);
    depth = std::move(coarse_depth);
    level = std::move(coarse_level);
    shape->levels.push_back(std::move(next));
  }
  return shape;
}

std::size_t levels(const Shape& shape) { return shape.levels.size(); }

// ----- one batch's values, and the iteration -----

struct Workspace::Impl {
  struct LevelValues {
    std::vector<Lanes> value;     // off-diagonal entries of A
    std::vector<Lanes> diagonal;  // and its diagonal; 1 where a lane holds no state
    std::vector<Lanes> inverse;   // 1 / diagonal
    std::vector<Lanes> x, b, r;   // a cycle's arrays
    std::vector<double> dense;    // the coarsest level: per lane, its LU factors (row-major)
    std::vector<int32_t> pivot;
  };

  Impl(const GroupGraph& graph, std::shared_ptr<const Shape> s) : g(graph), shape(std::move(s)) {
    levels.resize(shape->levels.size());
    for (std::size_t l = 0; l < levels.size(); ++l) {
      const Shape::Level& sl = shape->levels[l];
      LevelValues& v = levels[l];
      const auto n = static_cast<std::size_t>(sl.pattern.n);
      v.value.resize(sl.pattern.column.size());
      v.diagonal.resize(n);
      v.inverse.resize(n);
      v.x.resize(n);
      v.b.resize(n);
      v.r.resize(n);
    }
    const auto n = static_cast<std::size_t>(g.states());
    basis.resize(static_cast<std::size_t>(kRestart) + 1);
    for (auto& vec : basis) vec.resize(n);
    z.resize(n);
    w.resize(n);
    visits.resize(n);
    rhs.resize(n);
  }

  const GroupGraph& g;
  std::shared_ptr<const Shape> shape;
  std::vector<LevelValues> levels;
  std::vector<std::vector<Lanes>> basis;
  std::vector<Lanes> z, w, visits, rhs;
  int32_t size[kLanes] = {};  // each lane's block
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

  // The batch's values on the finest level, then on each coarser one.
  void prepare(const Batch& batch) {
    count = batch.count;
    for (int i = 0; i < kLanes; ++i) {
      size[i] = i < count ? g.group_size[static_cast<std::size_t>(batch.first + i)] : 0;
    }
    const Shape::Level& f = shape->levels[0];
    LevelValues& v = levels[0];
    const Pattern& p = f.pattern;
    for (int32_t t = 0; t < p.n; ++t) {
      Lanes d;
      for (int i = 0; i < kLanes; ++i) d.x[i] = t < size[i] ? 1.0 - f.loop[static_cast<std::size_t>(t)] : 1.0;
      v.diagonal[static_cast<std::size_t>(t)] = d;
      for (int32_t j = p.start[static_cast<std::size_t>(t)]; j < p.start[static_cast<std::size_t>(t) + 1]; ++j) {
        const int32_t s = p.column[static_cast<std::size_t>(j)];
        Lanes a;
        for (int i = 0; i < kLanes; ++i) {
          a.x[i] = (t < size[i] && s < size[i]) ? -f.chance[static_cast<std::size_t>(j)] : 0.0;
        }
        v.value[static_cast<std::size_t>(j)] = a;
      }
    }
    // The variants of the batch's groups move a transition's chance to their own target.
    auto add = [&](int lane, int32_t t, int32_t s, double p_add) {
      if (t == s) {
        v.diagonal[static_cast<std::size_t>(t)].x[lane] -= p_add;
        return;
      }
      const int32_t j = shape->find(0, t, s);
      if (j < 0) throw std::logic_error("a variant's transition is missing from the pattern");
      v.value[static_cast<std::size_t>(j)].x[lane] -= p_add;
    };
    for (const Variant& var : g.variants) {
      const int64_t lane_index = var.entry - batch.first;
      if (lane_index < 0 || lane_index >= count) continue;
      const int lane = static_cast<int>(lane_index);
      if (var.state >= size[lane]) continue;
      const double chance = kChance[var.cover];
      const Successor highest = g.target(var.entry, var.state, var.cover);
      if (highest.is_state()) add(lane, highest.state(), var.state, -chance);
      if (var.target.is_state()) add(lane, var.target.state(), var.state, chance);
    }
    finish_level(0);
    for (std::size_t l = 0; l + 1 < levels.size(); ++l) restrict_values(l);
  }

  void finish_level(std::size_t l) {
    LevelValues& v = levels[l];
    for (std::size_t t = 0; t < v.diagonal.size(); ++t) {
      for (int i = 0; i < kLanes; ++i) {
        double& d = v.diagonal[t].x[i];
        if (d == 0.0) d = 1.0;  // an aggregate with none of the lane's states
        v.inverse[t].x[i] = 1.0 / d;
      }
    }
    if (l + 1 == levels.size()) factor_coarsest();
  }

  // Galerkin: the coarse entry is the sum of the fine entries between the two aggregates.
  void restrict_values(std::size_t l) {
    const Shape::Level& f = shape->levels[l];
    LevelValues& fine = levels[l];
    LevelValues& coarse = levels[l + 1];
    std::fill(coarse.value.begin(), coarse.value.end(), Lanes{});
    std::fill(coarse.diagonal.begin(), coarse.diagonal.end(), Lanes{});
    for (int32_t t = 0; t < f.pattern.n; ++t) {
      const auto ct = static_cast<std::size_t>(f.aggregate[static_cast<std::size_t>(t)]);
      const Lanes& d = fine.diagonal[static_cast<std::size_t>(t)];
      // A lane's diagonal of 1 on a state outside its block stays out of the sum.
      for (int i = 0; i < kLanes; ++i) {
        if (f.lowest_fine[static_cast<std::size_t>(t)] < size[i]) coarse.diagonal[ct].x[i] += d.x[i];
      }
      for (int32_t j = f.pattern.start[static_cast<std::size_t>(t)]; j < f.pattern.start[static_cast<std::size_t>(t) + 1]; ++j) {
        const int32_t place = f.entry_to_coarse[static_cast<std::size_t>(j)];
        const Lanes& a = fine.value[static_cast<std::size_t>(j)];
        Lanes& target = place >= 0 ? coarse.value[static_cast<std::size_t>(place)] : coarse.diagonal[ct];
        for (int i = 0; i < kLanes; ++i) target.x[i] += a.x[i];
      }
    }
    finish_level(l + 1);
  }

  // The coarsest level, per lane, as a dense LU with partial pivoting.
  void factor_coarsest() {
    const Shape::Level& sl = shape->levels.back();
    LevelValues& v = levels.back();
    const auto n = static_cast<std::size_t>(sl.pattern.n);
    v.dense.assign(static_cast<std::size_t>(kLanes) * n * n, 0.0);
    v.pivot.assign(static_cast<std::size_t>(kLanes) * n, 0);
    for (int i = 0; i < kLanes; ++i) {
      double* a = v.dense.data() + static_cast<std::size_t>(i) * n * n;
      int32_t* piv = v.pivot.data() + static_cast<std::size_t>(i) * n;
      for (std::size_t t = 0; t < n; ++t) {
        a[t * n + t] = v.diagonal[t].x[i];
        for (int32_t j = sl.pattern.start[t]; j < sl.pattern.start[t + 1]; ++j) {
          a[t * n + static_cast<std::size_t>(sl.pattern.column[static_cast<std::size_t>(j)])] = v.value[static_cast<std::size_t>(j)].x[i];
        }
      }
      for (std::size_t k = 0; k < n; ++k) {
        std::size_t best = k;
        for (std::size_t r = k + 1; r < n; ++r) {
          if (std::fabs(a[r * n + k]) > std::fabs(a[best * n + k])) best = r;
        }
        piv[k] = static_cast<int32_t>(best);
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
  }

  void solve_coarsest(const std::vector<Lanes>& b, std::vector<Lanes>& x) {
    const Shape::Level& sl = shape->levels.back();
    LevelValues& v = levels.back();
    const auto n = static_cast<std::size_t>(sl.pattern.n);
    std::vector<double> y(n);
    for (int i = 0; i < kLanes; ++i) {
      const double* a = v.dense.data() + static_cast<std::size_t>(i) * n * n;
      const int32_t* piv = v.pivot.data() + static_cast<std::size_t>(i) * n;
      for (std::size_t t = 0; t < n; ++t) y[t] = b[t].x[i];
      for (std::size_t k = 0; k < n; ++k) {
        std::swap(y[k], y[static_cast<std::size_t>(piv[k])]);
        for (std::size_t r = k + 1; r < n; ++r) y[r] -= a[r * n + k] * y[k];
      }
      for (std::size_t k = n; k-- > 0;) {
        double s = y[k];
        for (std::size_t c = k + 1; c < n; ++c) s -= a[k * n + c] * y[c];
        y[k] = a[k * n + k] != 0.0 ? s / a[k * n + k] : 0.0;
      }
      for (std::size_t t = 0; t < n; ++t) x[t].x[i] = y[t];
    }
  }

  // Gauss-Seidel over a level, forward or backward.
  template <bool Forward>
  void smooth(std::size_t l, const std::vector<Lanes>& b, std::vector<Lanes>& x) {
    const Pattern& p = shape->levels[l].pattern;
    const LevelValues& v = levels[l];
    const int32_t n = p.n;
    const int32_t* start = p.start.data();
    const int32_t* column = p.column.data();
    const Lanes* value = v.value.data();
    Lanes* xs = x.data();
    for (int32_t k = 0; k < n; ++k) {
      const int32_t t = Forward ? k : n - 1 - k;
      Lanes acc = b[static_cast<std::size_t>(t)];
      for (int32_t j = start[t]; j < start[t + 1]; ++j) {
        const Lanes& a = value[j];
        const Lanes& y = xs[column[j]];
        for (int i = 0; i < kLanes; ++i) acc.x[i] -= a.x[i] * y.x[i];
      }
      const Lanes& inv = v.inverse[static_cast<std::size_t>(t)];
      for (int i = 0; i < kLanes; ++i) xs[t].x[i] = acc.x[i] * inv.x[i];
    }
    maybe_poll(static_cast<uint64_t>(n));
  }

  // out = b - A x (or A x when b is null).
  void residual(std::size_t l, const std::vector<Lanes>* b, const std::vector<Lanes>& x, std::vector<Lanes>& out) {
    const Pattern& p = shape->levels[l].pattern;
    const LevelValues& v = levels[l];
    for (int32_t t = 0; t < p.n; ++t) {
      Lanes acc;
      const Lanes& d = v.diagonal[static_cast<std::size_t>(t)];
      const Lanes& xt = x[static_cast<std::size_t>(t)];
      for (int i = 0; i < kLanes; ++i) acc.x[i] = d.x[i] * xt.x[i];
      for (int32_t j = p.start[static_cast<std::size_t>(t)]; j < p.start[static_cast<std::size_t>(t) + 1]; ++j) {
        const Lanes& a = v.value[static_cast<std::size_t>(j)];
        const Lanes& y = x[static_cast<std::size_t>(p.column[static_cast<std::size_t>(j)])];
        for (int i = 0; i < kLanes; ++i) acc.x[i] += a.x[i] * y.x[i];
      }
      Lanes& o = out[static_cast<std::size_t>(t)];
      if (b != nullptr) {
        const Lanes& bt = (*b)[static_cast<std::size_t>(t)];
        for (int i = 0; i < kLanes; ++i) o.x[i] = bt.x[i] - acc.x[i];
      } else {
        o = acc;
      }
    }
    maybe_poll(static_cast<uint64_t>(p.n));
  }

  // One V-cycle from zero: x ~ A^-1 b on level l.
  void cycle(std::size_t l, const std::vector<Lanes>& b, std::vector<Lanes>& x) {
    if (l + 1 == levels.size()) {
      solve_coarsest(b, x);
      return;
    }
    std::fill(x.begin(), x.end(), Lanes{});
    for (int k = 0; k < kSmoothing; ++k) smooth<true>(l, b, x);
    LevelValues& v = levels[l];
    residual(l, &b, x, v.r);
    LevelValues& c = levels[l + 1];
    std::fill(c.b.begin(), c.b.end(), Lanes{});
    const std::vector<int32_t>& agg = shape->levels[l].aggregate;
    for (std::size_t t = 0; t < v.r.size(); ++t) {
      Lanes& target = c.b[static_cast<std::size_t>(agg[t])];
      for (int i = 0; i < kLanes; ++i) target.x[i] += v.r[t].x[i];
    }
    cycle(l + 1, c.b, c.x);
    for (std::size_t t = 0; t < x.size(); ++t) {
      const Lanes& y = c.x[static_cast<std::size_t>(agg[t])];
      for (int i = 0; i < kLanes; ++i) x[t].x[i] += y.x[i];
    }
    for (int k = 0; k < kSmoothing; ++k) smooth<false>(l, b, x);
  }

  // The preconditioner on the finest level, masked to each lane's block.
  void precondition(const std::vector<Lanes>& in, std::vector<Lanes>& out) {
    levels[0].b = in;
    cycle(0, levels[0].b, out);
    mask(out);
  }
  void mask(std::vector<Lanes>& x) const {
    for (int i = 0; i < kLanes; ++i) {
      for (std::size_t t = static_cast<std::size_t>(size[i]); t < x.size(); ++t) x[t].x[i] = 0.0;
    }
  }

  static Lanes dot(const std::vector<Lanes>& a, const std::vector<Lanes>& b) {
    Lanes s{};
    for (std::size_t t = 0; t < a.size(); ++t) {
      for (int i = 0; i < kLanes; ++i) s.x[i] += a[t].x[i] * b[t].x[i];
    }
    return s;
  }

  SolveReport gmres() {
    SolveReport report;
    const std::size_t n = visits.size();
    double h[kRestart + 1][kRestart][kLanes];
    double cs[kRestart][kLanes], sn[kRestart][kLanes], gvec[kRestart + 1][kLanes];
    for (int restart = 0; restart < kMaximumRestarts; ++restart) {
      residual(0, &rhs, visits, basis[0]);
      mask(basis[0]);
      Lanes beta = dot(basis[0], basis[0]);
      bool done = true;
      for (int i = 0; i < kLanes; ++i) {
        beta.x[i] = std::sqrt(beta.x[i]);
        report.residual[i] = beta.x[i];
        if (i < count && beta.x[i] > kTolerance) done = false;
      }
      if (done) {
        report.converged = true;
        return report;
      }
      for (int i = 0; i < kLanes; ++i) {
        const double scale = beta.x[i] > 0 ? 1.0 / beta.x[i] : 0.0;
        for (std::size_t t = 0; t < n; ++t) basis[0][t].x[i] *= scale;
        for (int k = 0; k <= kRestart; ++k) gvec[k][i] = 0.0;
        gvec[0][i] = beta.x[i];
      }
      int steps = 0;
      for (int j = 0; j < kRestart; ++j) {
        precondition(basis[static_cast<std::size_t>(j)], z);
        residual(0, nullptr, z, w);
        mask(w);
        for (int k = 0; k <= j; ++k) {
          const Lanes d = dot(w, basis[static_cast<std::size_t>(k)]);
          for (int i = 0; i < kLanes; ++i) h[k][j][i] = d.x[i];
          const std::vector<Lanes>& vk = basis[static_cast<std::size_t>(k)];
          for (std::size_t t = 0; t < n; ++t) {
            for (int i = 0; i < kLanes; ++i) w[t].x[i] -= d.x[i] * vk[t].x[i];
          }
        }
        const Lanes norm2 = dot(w, w);
        std::vector<Lanes>& next = basis[static_cast<std::size_t>(j) + 1];
        bool all_small = true;
        for (int i = 0; i < kLanes; ++i) {
          const double norm = std::sqrt(norm2.x[i]);
          h[j + 1][j][i] = norm;
          const double scale = norm > 0 ? 1.0 / norm : 0.0;
          for (std::size_t t = 0; t < n; ++t) next[t].x[i] = w[t].x[i] * scale;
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
          if (i < count && std::fabs(gvec[j + 1][i]) > 0.5 * kTolerance) all_small = false;
        }
        ++report.iterations;
        steps = j + 1;
        if (all_small) break;
      }
      // x += M^-1 (V y), y from the triangle.
      double y[kRestart][kLanes];
      for (int i = 0; i < kLanes; ++i) {
        for (int k = steps - 1; k >= 0; --k) {
          double s = gvec[k][i];
          for (int c = k + 1; c < steps; ++c) s -= h[k][c][i] * y[c][i];
          y[k][i] = h[k][k][i] != 0.0 ? s / h[k][k][i] : 0.0;
        }
      }
      std::fill(w.begin(), w.end(), Lanes{});
      for (int k = 0; k < steps; ++k) {
        const std::vector<Lanes>& vk = basis[static_cast<std::size_t>(k)];
        for (std::size_t t = 0; t < n; ++t) {
          for (int i = 0; i < kLanes; ++i) w[t].x[i] += y[k][i] * vk[t].x[i];
        }
      }
      precondition(w, z);
      for (std::size_t t = 0; t < n; ++t) {
        for (int i = 0; i < kLanes; ++i) visits[t].x[i] += z[t].x[i];
      }
    }
    return report;
  }
};

Workspace::Workspace(const GroupGraph& graph, std::shared_ptr<const Shape> shape)
    : impl_(std::make_unique<Impl>(graph, std::move(shape))) {}
Workspace::~Workspace() = default;
const std::vector<Lanes>& Workspace::visits() const { return impl_->visits; }
std::vector<Lanes>& Workspace::visits() { return impl_->visits; }

SolveReport solve_batch(Workspace& workspace, const Batch& batch, const std::vector<double>* start,
                        void (*poll)(void*), void* context) {
  Workspace::Impl& w = *workspace.impl_;
  w.poll = poll;
  w.context = context;
  w.prepare(batch);
  const std::size_t n = w.visits.size();
  for (std::size_t t = 0; t < n; ++t) {
    const double guess = start != nullptr ? (*start)[t] : 0.0;
    for (int i = 0; i < kLanes; ++i) w.visits[t].x[i] = guess;
    w.rhs[t] = Lanes{};
  }
  w.mask(w.visits);
  for (int i = 0; i < batch.count; ++i) w.rhs[0].x[i] = 1.0;  // the unit entering at the entry
  const SolveReport report = w.gmres();
  if (!report.converged) throw std::runtime_error("the exact chain did not converge");
  return report;
}

}  // namespace brevant::odds::groups
