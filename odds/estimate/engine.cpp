// The estimate job: its checks, its workers over the blocks of runs, and its seeds.
#include "odds/estimate/engine.hpp"

#include <random>
#include <stdexcept>
#include <thread>

#include "core/native/cores.hpp"
#include "odds/estimate/generator.hpp"

namespace brevant::odds::estimate {
namespace {

// Runs an estimate by pairing a plan built from the inputs with a pool whose workers call back
// into that plan, once per block. The seed and block index go with each call, so the thread that
// takes a block has no bearing on its play. A plain job lets the pool add up successes, while a
// table job also stores full counts per block and adds them after the pool has finished.
constexpr const char* kTooManyThreads = "threads must be at most 1024";
static_assert(kMaxThreads == 1024, "kTooManyThreads names the bound");

unsigned checked_threads(unsigned threads) {
  if (threads > kMaxThreads) throw std::invalid_argument(kTooManyThreads);
  return threads == 0 ? available_threads() : threads;
}

}  // namespace

unsigned available_threads() noexcept { return native::available_cores(); }

std::uint64_t fresh_seed() {
  std::uint64_t entropy = 0;
  try {
    std::random_device device;
    // The first draw fills the upper 32 bits and the second the lower.
    entropy = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  } catch (const std::exception&) {
    // No entropy source: the clock alone still gives a different seed each time.
  }
  const auto ticks = static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  // The ticks are mixed before the XOR so that clock readings close together still differ across
  // the whole word.
  return SplitMix64::mix(entropy ^ SplitMix64::mix(ticks));
}

// The pool starts its threads while being constructed, so the plan and seed they read must be
// initialised before it. The callback holds this, which ties the job to its address.
Job::Job(const Inputs& inputs, std::uint64_t runs, std::uint64_t seed, unsigned threads)
    : plan_(inputs),
      seed_(seed),
      pool_(runs, kRunsPerBlock, checked_threads(threads),
            [this](std::uint64_t block, std::uint64_t, std::uint64_t block_runs, const std::atomic<bool>& stop) {
              return plan_.play_block(seed_, block, block_runs, stop);
            }) {}

TableJob::TableJob(const Inputs& inputs, const TablePlay& table, std::uint64_t runs, std::uint64_t seed,
                   unsigned threads)
    : plan_(inputs),
      table_(table),
      seed_(seed),
      blocks_(static_cast<std::size_t>(runs / kRunsPerBlock + (runs % kRunsPerBlock != 0 ? 1 : 0))),
      pool_(runs, kRunsPerBlock, checked_threads(threads),
            [this](std::uint64_t block, std::uint64_t, std::uint64_t block_runs, const std::atomic<bool>& stop) {
              // Each block index is handed out once and the vector is never resized, so workers
              // write their slots without a lock. 600 runs make three slots, of 256, 256 and 88
              // runs.
              TableCounts& counts = blocks_[static_cast<std::size_t>(block)];
              counts = plan_.play_table_block(seed_, block, block_runs, table_, stop);
              return counts.outcomes[static_cast<std::size_t>(scheme::Outcome::won)];
            }) {}

TableCounts TableJob::result() {
  (void)pool_.result();  // waits, and raises what the workers met
  TableCounts total;
  for (const TableCounts& block : blocks_) total += block;
  return total;
}

Counts estimate(const Inputs& inputs, std::uint64_t runs, std::uint64_t seed, unsigned threads) {
  Job job(inputs, runs, seed, threads);
  return job.result();
}

}  // namespace brevant::odds::estimate
