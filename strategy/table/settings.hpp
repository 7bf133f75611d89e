// The settings file readers and the scan length the live driver takes from the settings.
#pragma once

#include "frame/function.hpp"

namespace brevant::table {

inline constexpr auto kReadDataSignature = FRAME_SIGNATURE("read_data_from_file", "file_path");
frame::Object read_data_from_file(PyObject* file_path);

inline constexpr auto kProcessDataSignature = FRAME_SIGNATURE("process_data", "data");
frame::Object process_data(PyObject* data);

// The scan length the settings give: 0 for a "wait" of false, " ", "" or None, else its
// integer conversion. Goes through the namespace's process_data.
frame::Object scan_length(const frame::Object& settings);

}  // namespace brevant::table
