// The baseline copy of the sweep, and the choice of copy.
#include "odds/chain/sweep.hpp"

#include "odds/chain/sweep_kernel.hpp"

namespace brevant::odds::sweep {

Sums relax_baseline(const Arrays& arrays, bool forward, bool measure) { return relax_any(arrays, forward, measure); }

#if defined(BREVANT_SWEEP_AVX2)
bool processor_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

Sums relax(const Arrays& arrays, bool forward, bool measure) {
#if defined(BREVANT_SWEEP_AVX2)
  if (processor_has_avx2()) return relax_avx2(arrays, forward, measure);
#endif
  return relax_baseline(arrays, forward, measure);
}

}  // namespace brevant::odds::sweep
