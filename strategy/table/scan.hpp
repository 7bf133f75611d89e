// The table scan: waits for a streak of results outside the strategy's numbers.
#pragma once

#include "frame/function.hpp"

namespace brevant::table {

inline constexpr auto kScanSignature = FRAME_SIGNATURE("scan_n_numbers");
FRAME_ARGUMENTS(ScanArguments, casino, table, currency, balance, initial_balance, version, scan_times, categories,
                just_start);
// Takes its arguments by value: just_start changes as the scan goes.
frame::Object scan_n_numbers(ScanArguments args);

}  // namespace brevant::table
