// The live play driver: one run of the strategy at a table through the host.
#pragma once

#include "frame/function.hpp"

namespace brevant::live {

inline constexpr auto kStrategySignature = FRAME_SIGNATURE("Brevant_Strategy");
FRAME_ARGUMENTS(StrategyArguments, casino, table, currency, base_unit, initial_balance, goal, max_loss, number,
                to_addr, version, liveStats);
// Takes its arguments by value: they become the run's state.
frame::Object Brevant_Strategy(StrategyArguments args);

}  // namespace brevant::live
