// The baseline copy of the sweep, and the choice of copy.
#include "odds/chain/sweep.hpp"

#include "odds/chain/sweep_kernel.hpp"

namespace brevant::odds::sweep {

#if defined(BREVANT_SWEEP_AVX2)
Sums relax_avx2(const Arrays& arrays, bool forward, bool measure);
#endif

Sums relax(const Arrays& arrays, bool forward, bool measure) {
#if defined(BREVANT_SWEEP_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return relax_avx2(arrays, forward, measure);
#endif
  return relax_any(arrays, forward, measure);
}

}  // namespace brevant::odds::sweep
