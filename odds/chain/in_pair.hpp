// Two pieces of work at once: the higher one on a helper thread, the lower one on the calling
// thread (the only one that may take the interpreter back). Either failing stops the other.
#pragma once

#include <atomic>
#include <exception>
#include <thread>

namespace brevant::odds {

// Thrown inside the helper's work by its poll once the calling thread's work has failed.
struct Stopped {};

// Runs high(stop_poll) on a helper thread when `with_high`, and low() here; returns once both
// are done, with the first failure rethrown. `stop_poll` throws Stopped once low() has failed.
template <class Low, class High>
void in_pair(bool with_high, Low&& low, High&& high) {
  std::atomic<bool> stop{false};
  auto stop_poll = [&] {
    if (stop.load(std::memory_order_relaxed)) throw Stopped{};
  };
  std::exception_ptr helper_error;
  std::thread helper;
  if (with_high) {
    helper = std::thread([&] {
      try {
        high(stop_poll);
      } catch (const Stopped&) {
      } catch (...) {
        helper_error = std::current_exception();
      }
    });
  }
  try {
    low();
  } catch (...) {
    stop = true;
    if (helper.joinable()) helper.join();
    throw;
  }
  if (helper.joinable()) helper.join();
  if (helper_error) std::rethrow_exception(helper_error);
}

}  // namespace brevant::odds
