// The live play driver: one run of the strategy at a table through the host.
#pragma once

#include "frame/function.hpp"

namespace brevant::live {

inline constexpr auto kStrategySignature =
    FRAME_SIGNATURE("Brevant_Strategy", "casino", "table", "currency", "base_unit", "initial_balance", "goal",
                    "max_loss", "number", "to_addr", "version", "liveStats");
frame::Object Brevant_Strategy(frame::Arguments args);

}  // namespace brevant::live
