// What every run of an estimate shares: its checked amounts, the scheme's amounts per level
// and the rounded start of the run; and the runs of one block, played from the block's own
// generator.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "core/simulation/level_amounts.hpp"
#include "core/simulation/run.hpp"
#include "odds/estimate/estimate_model.hpp"
#include "odds/table/scan_waits.hpp"

namespace brevant::odds::estimate {

// The table runs are played at, for estimates of the live driver's runs.
struct TablePlay {
  double limit;     // the table's limit (infinity: none); not NaN
  ScanWaits scan;   // the scan's expected waits before each bet
};

// What the runs of an estimate at a table came to: their outcomes, and sums over the runs of
// the spins they bet and of their spins of the table (the spins bet, and before each bet the
// spins the scan is expected to wait through, given the spins bet so far).
struct TableCounts {
  std::uint64_t runs = 0;
  std::array<std::uint64_t, scheme::kOutcomes> outcomes{};  // by scheme::Outcome
  double spins = 0, spins_squared = 0;
  double table_spins = 0, table_spins_squared = 0;

  TableCounts& operator+=(const TableCounts& other) {
    runs += other.runs;
    for (std::size_t i = 0; i < outcomes.size(); ++i) outcomes[i] += other.outcomes[i];
    spins += other.spins;
    spins_squared += other.spins_squared;
    table_spins += other.table_spins;
    table_spins_squared += other.table_spins_squared;
    return *this;
  }
};

// The highest level the per-level table accepts: up to it every int a run makes is below
// 2^53, so the double arithmetic of a run equals the runtime's on the same amounts.
inline constexpr std::int64_t kHighestLevel = simulation::kHighestNativeLevel;

// The amounts of a run as doubles, the way the simulator receives them.
struct Inputs {
  double base_unit;        // finite, and playable by the core's rule (scheme::playable)
  double initial_balance;  // finite
  double goal;             // finite
  double max_loss;         // finite
  // The highest level a run with these amounts can reach (1 to kHighestLevel): the bound of
  // the per-level table. A run that goes past it still plays correctly, a little slower, and
  // a bound above the reachable levels costs only the table's few hundred roundings, so
  // kHighestLevel is always a correct choice.
  std::int64_t highest_level;
};

class RunPlan {
 public:
  // Checks the inputs (std::invalid_argument naming the one at fault) and works out what
  // every run shares.
  explicit RunPlan(const Inputs& inputs);

  // Plays `runs` runs from the generator of block `block` of `seed`; returns how many
  // reached the goal. Throws Stopped soon after `stop` is set.
  std::uint64_t play_block(std::uint64_t seed, std::uint64_t block, std::uint64_t runs,
                           const std::atomic<bool>& stop) const;
  // The same runs played as the live driver plays them at `table`.
  TableCounts play_table_block(std::uint64_t seed, std::uint64_t block, std::uint64_t runs, const TablePlay& table,
                               const std::atomic<bool>& stop) const;

  // One run with spins from `spins` (a source with int next() giving 0..36).
  template <class Spins>
  bool play_one(Spins& spins, const std::atomic<bool>& stop) const {
    EstimateModel<Spins> model(amounts_, spins, stop);
    return simulation::play_run(model, base_unit_, start_);
  }

  const scheme::RunStart<double>& start() const noexcept { return start_; }

 private:
  double base_unit_;
  simulation::LevelAmounts amounts_;
  scheme::RunStart<double> start_;
};

}  // namespace brevant::odds::estimate
