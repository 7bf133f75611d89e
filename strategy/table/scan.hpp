// The table scan: waits for a streak of results outside the strategy's numbers.
#pragma once

#include "frame/function.hpp"

namespace brevant::table {

inline constexpr auto kScanSignature =
    FRAME_SIGNATURE("scan_n_numbers", "casino", "table", "currency", "balance", "initial_balance", "version",
                    "scan_times", "categories", "just_start");
frame::Object scan_n_numbers(frame::Arguments args);

}  // namespace brevant::table
