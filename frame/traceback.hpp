// Traceback entries for exceptions leaving a public function or a module's exec step.
#pragma once

#include "frame/error.hpp"

namespace frame {

// Adds an entry `name` at `file`:`line` to the traceback of the exception that is set,
// with `globals` as the frame's namespace. Keeps the exception as it was when anything
// on the way fails.
void add_traceback(const char* name, const char* file, int line, PyObject* globals);

// A source path as traceback entries show it: relative to the project root.
const char* source_path(const char* file);

}  // namespace frame
