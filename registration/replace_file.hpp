// Rewriting a text file so that it is never left half written: the new text goes to a
// temporary file beside it, which then takes the file's place in one rename.
#pragma once

#include <span>

#include "frame/object.hpp"

namespace registration {

// Writes `pieces`, one after the other, as the new text of the file at `file_path`, with
// the default encoding and each line feed as the platform's line end. The file keeps its
// permission bits. When anything fails, the file is as it was, no temporary file is left
// and the error is raised.
void replace_file_text(PyObject* file_path, std::span<const frame::Object> pieces);

}  // namespace registration
