// The best base unit among the chip values a table offers: the one search that asks the
// table and then estimates.
#pragma once

#include "frame/function.hpp"

namespace brevant::table {

inline constexpr auto kOptimalBaseUnitSignature = FRAME_SIGNATURE("Brevant_Optimal_Base_Unit");
FRAME_ARGUMENTS(OptimalBaseUnitArguments, casino, table, currency, initial_balance, goal, max_loss, username);
frame::Object Brevant_Optimal_Base_Unit(const OptimalBaseUnitArguments& args);

}  // namespace brevant::table
