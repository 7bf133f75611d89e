// The sweep compiled for processors with AVX2 (four doubles per instruction); the build
// compiles this file with -mavx2 where it defines BREVANT_SWEEP_AVX2.
#if defined(BREVANT_SWEEP_AVX2)
#include "odds/chain/sweep_kernel.hpp"

namespace brevant::odds::sweep {

Sums relax_avx2(const Arrays& arrays, bool forward, bool measure) { return relax_any(arrays, forward, measure); }

}  // namespace brevant::odds::sweep
#endif
