// The one C++ exception of the frame: "a Python error is set". Feature code throws it
// (or lets the handle throw it); the boundary of each public function turns it back
// into a NULL return with the error still set.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <source_location>

namespace frame {

struct PythonError : std::exception {
  // Where the failure was noticed, when the throwing code knew; 0 lets the boundary
  // use the line of the function's definition.
  int line = 0;
  const char* file = nullptr;

  PythonError() = default;
  explicit PythonError(const std::source_location& where)
      : line(static_cast<int>(where.line())), file(where.file_name()) {}
  const char* what() const noexcept override { return "a Python exception is set"; }
};

// Throws when a C-API call reported failure (NULL or -1) with an exception set.
[[noreturn]] inline void throw_error(const std::source_location& where = std::source_location::current()) {
  throw PythonError(where);
}

inline PyObject* check(PyObject* result, const std::source_location& where = std::source_location::current()) {
  if (result == nullptr) throw PythonError(where);
  return result;
}

inline int check_status(int status, const std::source_location& where = std::source_location::current()) {
  if (status < 0) throw PythonError(where);
  return status;
}

// Runs `cleanup` while an exception is set without losing it: the exception is taken out
// meanwhile, whatever `cleanup` raises is dropped, and the first exception is put back.
template <class Cleanup>
void keeping_error(Cleanup&& cleanup) noexcept {
  PyObject* error = PyErr_GetRaisedException();
  try {
    cleanup();
  } catch (...) {
  }
  PyErr_Clear();
  PyErr_SetRaisedException(error);
}

// Sets an exception of `type` with a printf-style message (PyErr_Format) and throws.
template <class... Args>
[[noreturn]] void raise(PyObject* type, const char* format, Args... args) {
  PyErr_Format(type, format, args...);
  throw PythonError();
}

}  // namespace frame
