// Long native work with the interpreter released: other threads run meanwhile, and the
// work's checkpoints take the interpreter back every few tens of milliseconds to notice
// Ctrl+C.
#pragma once

#include <chrono>

#include "frame/error.hpp"

namespace frame {

class Released {
 public:
  Released() : state_(PyEval_SaveThread()), last_(std::chrono::steady_clock::now()) {}
  ~Released() { PyEval_RestoreThread(state_); }
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;

  // Called from the releasing thread. Throws PythonError (with KeyboardInterrupt or what a
  // signal handler raised set) to abandon the work.
  void checkpoint() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kInterval) return;
    last_ = now;
    PyEval_RestoreThread(state_);
    const int status = PyErr_CheckSignals();
    state_ = PyEval_SaveThread();
    if (status < 0) throw PythonError();
  }

 private:
  static constexpr auto kInterval = std::chrono::milliseconds(20);
  PyThreadState* state_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace frame
