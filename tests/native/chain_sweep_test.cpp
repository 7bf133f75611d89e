// The chain's sweep against a plain transcription of Gauss-Seidel with relaxation, on
// random systems shaped like the chain's (up to four predecessors in fixed places, more in
// the extras, lanes masked off, a unit source), and its two compiled copies against each
// other, which must give the same doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "odds/chain/sweep.hpp"

namespace {

namespace sweep = brevant::odds::sweep;
using sweep::kLanes;
using sweep::kWidth;

// Random systems are generated from a seed as a plain edge list, which plain_sweep walks directly,
// while pack() lays the same edges out in the arrays the compiled copies read. Both sides begin
// from the same start(seed) values and update them in place over several rounds, so a deviation in
// one round carries into the next. The first test compares each copy with the plain sweep within a
// tolerance; the second requires equal values among the copies.
struct Edge {
  int32_t to, from;
  double weight;
};

// A random system: n states, each with 0..7 predecessors and weights that keep every
// row of the iteration a contraction; the source enters at state 0.
struct System {
  // States are 0 to n - 1. Value vectors have two more slots: n is held at zero for unused places,
  // n + 1 at one for the source.
  int64_t n;
  std::vector<Edge> edges;  // every predecessor, the source included (from n + 1)
  std::vector<sweep::Lanes> mask;
  double keep;

  explicit System(unsigned seed) {
    std::mt19937_64 random(seed);
    n = 50 + static_cast<int64_t>(random() % 400);
    // One minus a relaxation factor between 1.0 and 1.7: a draw of 3 gives a factor of 1.3 and a
    // keep of about -0.3.
    keep = 1.0 - (1.0 + static_cast<double>(random() % 8) / 10.0);
    std::uniform_real_distribution<double> share(0.05, 0.3);
    for (int64_t t = 0; t < n; ++t) {
      const int count = static_cast<int>(random() % 8);
      for (int c = 0; c < count; ++c) {
        edges.push_back({static_cast<int32_t>(t), static_cast<int32_t>(random() % static_cast<uint64_t>(n)), share(random)});
      }
    }
    // The source slot holds 1.0, so this edge adds 1.3 to state 0 in each lane before the mask is
    // applied. It is appended last, out of state order.
    edges.push_back({0, static_cast<int32_t>(n + 1), 1.3});
    mask.resize(static_cast<std::size_t>(n));
    for (auto& m : mask) {
      // About one lane in five is switched off, which forces that state to zero there whenever it
      // is updated.
      for (double& x : m.x) x = random() % 5 == 0 ? 0.0 : 1.0;
    }
  }

  // The arrays the sweep reads: the first kWidth predecessors of a state in its places, the
  // rest (and the source) as extras in state order.
  struct Packed {
    std::vector<int32_t> pred;
    std::vector<double> weight;
    std::vector<sweep::Extra> extras;
  };
  Packed pack() const {
    Packed p;
    // Unused places point at the zero slot with weight 0.0, so reading all kWidth places of a
    // state adds nothing for the missing ones.
    const auto zero = static_cast<int32_t>(n);
    p.pred.assign(kWidth * static_cast<std::size_t>(n), zero);
    p.weight.assign(kWidth * static_cast<std::size_t>(n), 0.0);
    std::vector<std::size_t> used(static_cast<std::size_t>(n), 0);
    for (const Edge& e : edges) {
      const auto t = static_cast<std::size_t>(e.to);
      // The bound on e.from sends the source to the extras even when state 0 has free places. With
      // a kWidth of 4, a state with 7 predecessors fills its places and leaves 3 extras.
      if (e.from <= n - 1 && used[t] < kWidth) {
        p.pred[kWidth * t + used[t]] = e.from;
        p.weight[kWidth * t + used[t]] = e.weight;
        ++used[t];
      } else {
        p.extras.push_back({e.to, e.from, e.weight});
      }
    }
    // The source edge arrives last but belongs to state 0, so the extras need sorting. A stable
    // sort keeps the extras of one state in the order they were drawn.
    std::stable_sort(p.extras.begin(), p.extras.end(), [](const auto& a, const auto& b) { return a.to < b.to; });
    return p;
  }

  std::vector<sweep::Lanes> start(unsigned seed) const {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> value(0.0, 2.0);
    std::vector<sweep::Lanes> v(static_cast<std::size_t>(n) + 2);
    for (auto& lanes : v) {
      for (double& x : lanes.x) x = value(random);
    }
    // The random fill covers these two slots as well, so both are set afterwards to the constants
    // that pack() and the source edge count on.
    v[static_cast<std::size_t>(n)] = {};
    for (double& x : v[static_cast<std::size_t>(n) + 1].x) x = 1.0;
    return v;
  }
};

// Gauss-Seidel with relaxation as written in a textbook, one lane at a time.
void plain_sweep(const System& s, std::vector<sweep::Lanes>& v, bool forward, sweep::Sums& sums) {
  sums = {};
  for (int64_t j = 0; j < s.n; ++j) {
    const int64_t t = forward ? j : s.n - 1 - j;
    for (int k = 0; k < kLanes; ++k) {
      double acc = 0;
      for (const Edge& e : s.edges) {
        if (e.to == t) acc += e.weight * v[static_cast<std::size_t>(e.from)].x[k];
      }
      const double old = v[static_cast<std::size_t>(t)].x[k];
      const double x = (s.keep * old + acc) * s.mask[static_cast<std::size_t>(t)].x[k];
      // Written back at once, so states visited later in this sweep already read the new value;
      // this is why the direction changes the result.
      v[static_cast<std::size_t>(t)].x[k] = x;
      sums.delta.x[k] += std::fabs(x - old);
      sums.total.x[k] += x;
    }
  }
}

using Copy = sweep::Sums (*)(const sweep::Arrays&, bool, bool);

std::vector<Copy> copies() {
  std::vector<Copy> all{&sweep::relax_baseline, &sweep::relax};
#if defined(BREVANT_SWEEP_AVX2)
  // The AVX2 copy may only run where the processor has those instructions, so it joins the list
  // after a check at run time.
  if (sweep::processor_has_avx2()) all.push_back(&sweep::relax_avx2);
#endif
  return all;
}

TEST(ChainSweep, EveryCopyFollowsThePlainTranscription) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const System system(seed);
    const System::Packed packed = system.pack();
    for (Copy copy : copies()) {
      std::vector<sweep::Lanes> mine = system.start(seed), plain = mine;
      for (int round = 0; round < 6; ++round) {
        // Six rounds cover all four combinations: round 0 is forward and measured, 1 backward and
        // unmeasured, 3 backward and measured, 4 forward and unmeasured.
        const bool forward = round % 2 == 0, measure = round % 3 != 1;
        const sweep::Arrays arrays{mine.data(), system.mask.data(), packed.pred.data(), packed.weight.data(),
                                   packed.extras.data(), packed.extras.size(), system.n, system.keep};
        const sweep::Sums got = copy(arrays, forward, measure);
        sweep::Sums expected;
        plain_sweep(system, plain, forward, expected);
        for (int64_t t = 0; t < system.n; ++t) {
          for (int k = 0; k < kLanes; ++k) {
            const double a = mine[static_cast<std::size_t>(t)].x[k], b = plain[static_cast<std::size_t>(t)].x[k];
            // The added 1 makes the tolerance absolute near zero and relative for large values,
            // leaving room for sums added in a different order.
            ASSERT_NEAR(a, b, 1e-13 * (1 + std::fabs(b))) << "seed " << seed << " state " << t << " lane " << k;
          }
        }
        for (int k = 0; k < kLanes; ++k) {
          // plain_sweep always fills its sums, but a copy told not to measure has to return zeros.
          const double delta = measure ? expected.delta.x[k] : 0.0, total = measure ? expected.total.x[k] : 0.0;
          ASSERT_NEAR(got.delta.x[k], delta, 1e-12 * (1 + std::fabs(delta))) << "seed " << seed;
          ASSERT_NEAR(got.total.x[k], total, 1e-12 * (1 + std::fabs(total))) << "seed " << seed;
        }
      }
    }
  }
}

TEST(ChainSweep, TheCopiesGiveTheSameDoubles) {
  const std::vector<Copy> all = copies();
  if (all.size() < 3) GTEST_SKIP() << "one copy only on this processor";
  for (unsigned seed = 100; seed < 140; ++seed) {
    const System system(seed);
    const System::Packed packed = system.pack();
    // Each copy needs its own vector because a sweep overwrites the values it reads.
    std::vector<std::vector<sweep::Lanes>> values(all.size(), system.start(seed));
    for (int round = 0; round < 8; ++round) {
      std::vector<sweep::Sums> sums;
      for (std::size_t c = 0; c < all.size(); ++c) {
        const sweep::Arrays arrays{values[c].data(), system.mask.data(), packed.pred.data(), packed.weight.data(),
                                   packed.extras.data(), packed.extras.size(), system.n, system.keep};
        sums.push_back(all[c](arrays, round % 2 == 0, true));
      }
      // Copy 0, the baseline, is the yardstick for the others after each round, so a failure shows
      // up in the round where it first arises.
      for (std::size_t c = 1; c < all.size(); ++c) {
        for (int64_t t = 0; t < system.n; ++t) {
          for (int k = 0; k < kLanes; ++k) {
            ASSERT_EQ(values[c][static_cast<std::size_t>(t)].x[k], values[0][static_cast<std::size_t>(t)].x[k]);
          }
        }
        for (int k = 0; k < kLanes; ++k) ASSERT_EQ(sums[c].delta.x[k], sums[0].delta.x[k]);
      }
    }
  }
}

}  // namespace
