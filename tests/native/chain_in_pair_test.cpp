// Two batches at once: a failure on either side stops the other, and the calling thread keeps
// polling while it waits for the helper, so what its poll raises (a Ctrl+C) ends the wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "odds/chain/in_pair.hpp"

namespace {

using brevant::odds::in_pair;

struct Interrupted {};

// The helper's side: runs until stopped, or gives up after `patience` and says so.
struct Endless {
  std::atomic<bool>& stopped;
  std::atomic<bool>& gave_up;
  std::chrono::seconds patience{20};
  template <class StopPoll>
  void operator()(StopPoll& stop_poll) const {
    const auto until = std::chrono::steady_clock::now() + patience;
    try {
      while (std::chrono::steady_clock::now() < until) {
        stop_poll();
        std::this_thread::yield();
      }
    } catch (...) {
      stopped = true;
      throw;
    }
    gave_up = true;
  }
};

TEST(ChainInPair, WaitingForTheHelperAnswersThePoll) {
  std::atomic<bool> stopped{false}, gave_up{false};
  int polls = 0;
  EXPECT_THROW(in_pair(
                   true, [] {}, Endless{stopped, gave_up},
                   [&] {
                     if (++polls == 3) throw Interrupted{};
                   }),
               Interrupted);
  EXPECT_EQ(polls, 3);
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(gave_up);
}

TEST(ChainInPair, AFailureOfTheCallingSideStopsTheHelper) {
  std::atomic<bool> stopped{false}, gave_up{false};
  EXPECT_THROW(in_pair(
                   true, [] { throw std::runtime_error("low failed"); }, Endless{stopped, gave_up}, [] {}),
               std::runtime_error);
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(gave_up);
}

TEST(ChainInPair, TheHelpersFailureIsRethrownAndBothSidesRun) {
  bool low_ran = false;
  EXPECT_THROW(in_pair(
                   true, [&] { low_ran = true; }, [](auto&) { throw std::logic_error("high failed"); }, [] {}),
               std::logic_error);
  EXPECT_TRUE(low_ran);
  int polls = 0;
  bool high_ran = false;
  in_pair(
      false, [] {}, [&](auto&) { high_ran = true; }, [&] { ++polls; });
  EXPECT_FALSE(high_ran);
  EXPECT_EQ(polls, 0);
}

}  // namespace
