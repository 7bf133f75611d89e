// The settings file readers and the scan length the live driver takes from the settings.
#pragma once

#include "frame/function.hpp"

namespace brevant::table {

inline constexpr auto kReadDataSignature = FRAME_SIGNATURE("read_data_from_file");
FRAME_ARGUMENTS(ReadDataArguments, file_path);
frame::Object read_data_from_file(const ReadDataArguments& args);

inline constexpr auto kProcessDataSignature = FRAME_SIGNATURE("process_data");
FRAME_ARGUMENTS(ProcessDataArguments, data);
frame::Object process_data(const ProcessDataArguments& args);

// The scan length the settings give: 0 for a "wait" of false, " ", "" or None, else its
// integer conversion. Goes through the namespace's process_data.
frame::Object scan_length(const frame::Object& settings);

}  // namespace brevant::table
