// The sweep itself, included by each file that compiles it for a processor. Internal to
// each of them (anonymous namespace), so that the differently compiled copies never mix.
#pragma once

#include <cmath>

#include "odds/chain/sweep.hpp"

namespace brevant::odds::sweep {
namespace {

// Updates each state in place as keep times its old value plus the weighted values of its
// predecessors, so later states in the pass already read new values. Direction and measuring are
// template parameters, which relax_any picks from its two flags, so the loop does not test them
// per state. Four predecessors are read straight from the arrays, and further ones come from a
// cursor over the extras that moves in step with the states.
template <bool Forward, bool Measure>
Sums relax_lanes(const Arrays& a) {
  const int64_t n = a.states;
  Lanes* v = a.v;
  const Extra* extra = Forward ? a.extras : a.extras + a.extra_count - 1;
  const Extra* const extra_end = Forward ? a.extras + a.extra_count : a.extras - 1;
  const double keep = a.keep;
  Sums sums{};
  for (int64_t j = 0; j < n; ++j) {
    const int64_t t = Forward ? j : n - 1 - j;
    const int32_t* p = a.pred + kWidth * t;
    const double* w = a.weight + kWidth * t;
    const Lanes& p0 = v[p[0]];
    const Lanes& p1 = v[p[1]];
    const Lanes& p2 = v[p[2]];
    const Lanes& p3 = v[p[3]];
    Lanes acc;
    // All four places are read unconditionally, so an unused one still needs a valid index.
    for (int k = 0; k < kLanes; ++k) acc.x[k] = (w[0] * p0.x[k] + w[1] * p1.x[k]) + (w[2] * p2.x[k] + w[3] * p3.x[k]);
    // Works only while extras are sorted by state: one out of order would hold the cursor and
    // block those after it.
    while (extra != extra_end && extra->to == t) {
      const Lanes& e = v[extra->from];
      for (int k = 0; k < kLanes; ++k) acc.x[k] += extra->weight * e.x[k];
      extra += Forward ? 1 : -1;
    }
    Lanes& out = v[t];
    const Lanes& mask = a.mask[t];
    for (int k = 0; k < kLanes; ++k) {
      const double old = out.x[k];
      // The sum is not scaled here, so the weights must already include the relaxation factor.
      // With factor 1.5, keep is -0.5: old 2 and sum 3.2 give 2.2.
      const double x = (keep * old + acc.x[k]) * mask.x[k];
      out.x[k] = x;
      if constexpr (Measure) {
        sums.delta.x[k] += std::fabs(x - old);
        sums.total.x[k] += x;
      }
    }
  }
  return sums;
}

inline Sums relax_any(const Arrays& a, bool forward, bool measure) {
  if (forward) return measure ? relax_lanes<true, true>(a) : relax_lanes<true, false>(a);
  return measure ? relax_lanes<false, true>(a) : relax_lanes<false, false>(a);
}

}  // namespace
}  // namespace brevant::odds::sweep
