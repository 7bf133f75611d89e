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

  // Gives the failure a place unless it knows one already.
  void locate(const std::source_location& where) noexcept {
    if (line > 0 || where.line() == 0) return;
    line = static_cast<int>(where.line());
    file = where.file_name();
  }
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

// The statement a function body is at, so that a failure that does not know its own line
// (an operator on handles, a call) is reported at the statement that broke.
class Steps {
 public:
  void at(const std::source_location& where = std::source_location::current()) noexcept { step_ = where; }
  const std::source_location& step() const noexcept { return step_; }

  // Runs `body`; a PythonError leaving it without a place takes the current step's.
  template <class Body>
  decltype(auto) run(Body&& body) {
    try {
      return body();
    } catch (PythonError& error) {
      error.locate(step_);
      throw;
    }
  }

 private:
  std::source_location step_{};  // line 0: nothing marked yet
};

// What becomes of an error raised by clean-up code that runs while another is set.
enum class CleanupFailure {
  drop,              // the clean-up was a courtesy: its failure tells nothing
  chain_as_context,  // worth knowing: it becomes the first error's __context__ when that is free
};

// Runs `cleanup` while an exception is set without losing it: the exception is taken out
// meanwhile and put back afterwards, the same object. `cleanup` stops at its own first
// failure, which is dropped or kept as the context, as `failure` says.
template <class Cleanup>
void keeping_error(Cleanup&& cleanup, CleanupFailure failure = CleanupFailure::drop) noexcept {
  PyObject* error = PyErr_GetRaisedException();
  try {
    cleanup();
  } catch (...) {
  }
  PyObject* cleanup_error = PyErr_GetRaisedException();
  if (cleanup_error != nullptr && error != nullptr && cleanup_error != error &&
      failure == CleanupFailure::chain_as_context) {
    PyObject* context = PyException_GetContext(error);  // new reference or NULL
    if (context == nullptr) {
      PyException_SetContext(error, cleanup_error);  // steals it
      cleanup_error = nullptr;
    }
    Py_XDECREF(context);
  }
  Py_XDECREF(cleanup_error);
  PyErr_SetRaisedException(error);
}

// Sets an exception of `type` with a printf-style message (PyErr_Format) and throws.
template <class... Args>
[[noreturn]] void raise(PyObject* type, const char* format, Args... args) {
  PyErr_Format(type, format, args...);
  throw PythonError();
}

}  // namespace frame
