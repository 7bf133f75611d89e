// The worker threads of an estimate and how they share, stop and report.
#include "odds/estimate/block_pool.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "odds/estimate/estimate_model.hpp"

namespace brevant::odds::estimate {

BlockPool::BlockPool(std::uint64_t runs, std::uint64_t runs_per_block, unsigned threads, BlockWork work)
    : runs_(runs),
      runs_per_block_(runs_per_block == 0 ? throw std::invalid_argument("a block holds at least one run")
                                          : runs_per_block),
      blocks_(runs / runs_per_block_ + (runs % runs_per_block_ != 0 ? 1 : 0)),
      work_(std::move(work)) {
  const auto wanted = static_cast<unsigned>(std::clamp<std::uint64_t>(blocks_, 1, std::max(threads, 1u)));
  workers_.reserve(wanted);
  for (unsigned i = 0; i < wanted; ++i) {
    {
      std::lock_guard lock(mutex_);
      ++running_;
    }
    try {
      workers_.emplace_back([this] { work_through_blocks(); });
    } catch (...) {
      {
        std::lock_guard lock(mutex_);
        --running_;
      }
      // The answer does not depend on the number of workers: carry on with those started.
      if (!workers_.empty()) break;
      throw;
    }
  }
}

BlockPool::~BlockPool() {
  cancel();
  join_all();
}

void BlockPool::work_through_blocks() noexcept {
  try {
    while (!stop_.load(std::memory_order_relaxed)) {
      const std::uint64_t block = next_block_.fetch_add(1, std::memory_order_relaxed);
      if (block >= blocks_) break;
      const std::uint64_t first_run = block * runs_per_block_;
      const std::uint64_t runs = std::min(runs_per_block_, runs_ - first_run);
      const std::uint64_t successes = work_(block, first_run, runs, stop_);
      successes_.fetch_add(successes, std::memory_order_relaxed);
      runs_done_.fetch_add(runs, std::memory_order_relaxed);
    }
  } catch (const Stopped&) {
    // cancel() or another worker's failure: nothing to report.
  } catch (...) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = std::current_exception();
    stop_.store(true, std::memory_order_relaxed);
  }
  // Notified under the lock: the pool may be destroyed as soon as the waiter sees zero.
  std::lock_guard lock(mutex_);
  --running_;
  if (running_ == 0) finished_.notify_all();
}

bool BlockPool::wait_for(std::chrono::nanoseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    if (!finished_.wait_for(lock, timeout, [this] { return running_ == 0; })) return false;
  }
  join_all();
  return true;
}

void BlockPool::cancel() noexcept { stop_.store(true, std::memory_order_relaxed); }

Counts BlockPool::result() {
  {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return running_ == 0; });
    if (error_) std::rethrow_exception(error_);
  }
  join_all();
  // A cancel that came after the last block changed nothing.
  if (runs_done_.load(std::memory_order_relaxed) != runs_) throw Cancelled();
  return {runs_done_.load(std::memory_order_relaxed), successes_.load(std::memory_order_relaxed)};
}

void BlockPool::join_all() noexcept {
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

}  // namespace brevant::odds::estimate
