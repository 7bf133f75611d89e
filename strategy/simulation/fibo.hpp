// The stake progression of the corner bets: 1, 2, 3, 5, 8, ...
#pragma once

#include "frame/function.hpp"

namespace brevant::simulation {

// The public function: its argument as the caller gave it, any integer the runtime accepts.
inline constexpr auto kFiboSignature = FRAME_SIGNATURE("fibo");
FRAME_ARGUMENTS(FiboArguments, n);
frame::Object fibo(const FiboArguments& args);

}  // namespace brevant::simulation
