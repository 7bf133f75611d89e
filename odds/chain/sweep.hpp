// One sweep of the exact chain's iteration over a batch of groups: every state updated in
// place from the latest values of its predecessors, one value per group ("lane"). The same
// code is compiled for the baseline processor and, where the build can, with wider vector
// instructions (no fused multiply-add: both give the same doubles); a call takes the widest
// that the processor has.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brevant::odds::sweep {

// Groups solved together.
inline constexpr int kLanes = 4;
// Predecessors read per state without a loop; the states with more keep the rest aside.
inline constexpr std::size_t kWidth = 4;

struct alignas(8 * kLanes) Lanes {
  double x[kLanes];
};

// A predecessor beyond a state's kWidth places.
struct Extra {
  int32_t to, from;
  double weight;
};

struct Arrays {
  Lanes* v;                // per state, then a zero and the source
  const Lanes* mask;       // per state: 1 in the lanes whose group holds it
  const int32_t* pred;     // kWidth predecessors per state
  const double* weight;    // their weights
  const Extra* extras;     // by state, ascending
  std::size_t extra_count;
  int64_t states;
  double keep;             // 1 - the relaxation factor
};

// Each lane's sum of changes and of new values (zero unless measured).
struct Sums {
  Lanes delta, total;
};

// The widest copy the processor runs.
Sums relax(const Arrays& arrays, bool forward, bool measure);

// Each copy on its own (for the tests that hold them against each other).
Sums relax_baseline(const Arrays& arrays, bool forward, bool measure);
#if defined(BREVANT_SWEEP_AVX2)
Sums relax_avx2(const Arrays& arrays, bool forward, bool measure);
bool processor_has_avx2();
#endif

}  // namespace brevant::odds::sweep
