// Two pieces of work at once: the higher one on a helper thread, the lower one on the calling
// thread (the only one that may take the interpreter back). Either failing stops the other.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace brevant::odds {

// Thrown inside the helper's work by its poll once the calling thread's work has failed.
struct Stopped {};

// How often the calling thread polls while it waits for the helper's work to end.
inline constexpr std::chrono::milliseconds kWaitPollEvery{1};

// Runs high(stop_poll) on a helper thread when `with_high`, and low() here; returns once both
// are done, with the first failure rethrown. `stop_poll` throws Stopped once the calling
// thread's side has failed. Once low() is done, the calling thread goes on calling `poll`
// until the helper is done: a wait for the helper is as prompt to answer (a Ctrl+C, say) as
// the calling thread's own work, and what `poll` throws stops the helper and is rethrown.
template <class Low, class High, class Poll>
void in_pair(bool with_high, Low&& low, High&& high, Poll&& poll) {
  std::atomic<bool> stop{false};
  std::atomic<bool> helper_done{false};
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
      helper_done.store(true, std::memory_order_release);
    });
  }
  try {
    low();
    while (helper.joinable() && !helper_done.load(std::memory_order_acquire)) {
      poll();
      std::this_thread::sleep_for(kWaitPollEvery);
    }
  } catch (...) {
    stop = true;
    if (helper.joinable()) helper.join();
    throw;
  }
  if (helper.joinable()) helper.join();
  if (helper_error) std::rethrow_exception(helper_error);
}

}  // namespace brevant::odds
