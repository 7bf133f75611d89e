// add_code_after_line: the insertion of a text after the first line of a file that
// contains a target text, reported on the console rather than raised.
#pragma once

#include "frame/function.hpp"

namespace registration {

inline constexpr auto kAddCodeSignature = FRAME_SIGNATURE("add_code_after_line");
FRAME_ARGUMENTS(AddCodeArguments, file_path, code_to_add, target_line);
frame::Object add_code_after_line(const AddCodeArguments& args);

}  // namespace registration
