// What every run of an estimate shares: its checked amounts, the scheme's amounts per level
// and the rounded start of the run; and the runs of one block, played from the block's own
// generator.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/simulation/level_amounts.hpp"
#include "core/simulation/run.hpp"
#include "odds/estimate/estimate_model.hpp"

namespace brevant::odds::estimate {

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
