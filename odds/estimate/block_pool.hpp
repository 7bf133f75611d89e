// Worker threads that play a fixed partition of runs into blocks: each worker takes the next
// block until none is left, and the counts of the blocks are summed. Because the partition
// and each block's work depend on the block alone, the totals do not depend on how many
// threads share the blocks or on which thread plays which block.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace brevant::odds::estimate {

struct Counts {
  std::uint64_t runs = 0;
  std::uint64_t successes = 0;
};

// Raised by result() of a job stopped by cancel().
class Cancelled : public std::runtime_error {
 public:
  Cancelled() : std::runtime_error("the estimate was cancelled") {}
};

// Plays the runs first_run .. first_run + runs - 1, which make up block `block`, and returns
// how many succeeded. It looks at `stop` every so often and throws Stopped (see
// estimate_model.hpp) once it is set. Called from several threads at once.
using BlockWork = std::function<std::uint64_t(std::uint64_t block, std::uint64_t first_run, std::uint64_t runs,
                                              const std::atomic<bool>& stop)>;

class BlockPool {
 public:
  // Starts the workers: `threads` of them (at least 1), or fewer when there are fewer
  // blocks, or when the system refuses to start more than some (std::system_error when it
  // starts none).
  BlockPool(std::uint64_t runs, std::uint64_t runs_per_block, unsigned threads, BlockWork work);
  // Stops and joins the workers.
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // Waits up to `timeout` for the workers to finish; true once they all have. Call from
  // one thread at a time.
  bool wait_for(std::chrono::nanoseconds timeout);
  // Tells the workers to stop; they do within a few thousand spins. Safe from any thread.
  void cancel() noexcept;

  // Once finished: the summed counts. Rethrows the first exception a worker met (the other
  // workers are stopped as soon as one fails); throws Cancelled when cancel() stopped
  // the workers before the last block.
  Counts result();

  unsigned threads() const noexcept { return static_cast<unsigned>(workers_.size()); }
  std::uint64_t blocks() const noexcept { return blocks_; }
  // Runs of the blocks finished so far: for progress displays.
  std::uint64_t runs_done() const noexcept { return runs_done_.load(std::memory_order_relaxed); }

 private:
  void work_through_blocks() noexcept;
  void join_all() noexcept;

  const std::uint64_t runs_, runs_per_block_, blocks_;
  const BlockWork work_;
  std::atomic<std::uint64_t> next_block_{0};
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> runs_done_{0}, successes_{0};

  std::mutex mutex_;
  std::condition_variable finished_;
  unsigned running_ = 0;        // guarded by mutex_
  std::exception_ptr error_;    // guarded by mutex_
  std::vector<std::thread> workers_;
};

}  // namespace brevant::odds::estimate
