// The one C++ exception of the frame: "a Python error is set". Feature code throws it
// (or lets the handle throw it); the boundary of each public function turns it back
// into a NULL return with the error still set. Also where a failure is located (Steps) and
// how clean-up runs while one is set (keeping_error).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <source_location>

namespace frame {

struct PythonError : std::exception {
  // The statement at which the failure was noticed (see Steps); 0 lets the boundary use
  // the line of the function's definition.
  int line = 0;
  const char* file = nullptr;

  const char* what() const noexcept override { return "a Python exception is set"; }

  // Gives the failure a place unless it knows one already.
  void locate(const std::source_location& where) noexcept {
    if (line > 0 || where.line() == 0) return;
    line = static_cast<int>(where.line());
    file = where.file_name();
  }
};

// Throws when a C-API call reported failure (-1) with an exception set.
inline int check_status(int status) {
  if (status < 0) throw PythonError();
  return status;
}

// The statement a function body (or a module's statements) is at: the line a traceback
// entry shows for a failure there. The boundary runs every body under one (see `located`);
// the calls out a body makes (the host's operations, frame::global, frame::builtin,
// frame::print_line, frame::check_signals) mark their own call site, and the module's
// statements mark theirs with ModuleBuilder::at. Bodies run inside one another's calls, so
// the one made last on this thread is the one marked, until it ends.
class Steps {
 public:
  Steps() noexcept : outer_(current_) { current_ = this; }
  ~Steps() { current_ = outer_; }
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;

  const std::source_location& step() const noexcept { return step_; }
  static void mark(const std::source_location& where) noexcept {
    if (current_ != nullptr) current_->step_ = where;
  }
  // The step marked last on this thread (line 0 when there is none).
  static std::source_location marked() noexcept { return current_ != nullptr ? current_->step_ : std::source_location{}; }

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
  Steps* outer_;
  static inline thread_local Steps* current_ = nullptr;
};

// Marks the statement the running body is at (for the calls out and the module statements).
inline void at(const std::source_location& where = std::source_location::current()) noexcept {
  Steps::mark(where);
}

// Lets the runtime run its signal handlers (Ctrl+C is one) and throws when one raised. A call
// out, since the handlers are Python code: it marks its call site as the statement the
// calling function is at.
inline void check_signals(const std::source_location& where = std::source_location::current()) {
  Steps::mark(where);
  if (PyErr_CheckSignals() < 0) throw PythonError();
}

// Runs a function body with its statements marked, so that a failure in it leaves with
// the line of the statement that broke.
template <class Body>
decltype(auto) located(Body&& body) {
  Steps steps;
  return steps.run(body);
}

// What becomes of an error raised by clean-up code that runs while another is set.
enum class CleanupFailure {
  drop,              // the clean-up was a courtesy: its failure tells nothing
  chain_as_context,  // worth knowing: it becomes the first error's __context__ when that is free
};

// Runs `cleanup` while an exception is set without losing it: the exception is taken out
// meanwhile and put back afterwards, the same object, and it still leaves from the step it
// came from. `cleanup` stops at its own first failure, which is dropped or kept as the
// context, as `failure` says.
template <class Cleanup>
void keeping_error(Cleanup&& cleanup, CleanupFailure failure = CleanupFailure::drop) noexcept {
  PyObject* error = PyErr_GetRaisedException();
  const std::source_location step = Steps::marked();
  try {
    cleanup();
  } catch (...) {
  }
  Steps::mark(step);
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
