// The number model the estimate plays the simulator's run with: doubles rounded by the
// native cents rounding, the scheme's amounts looked up per level, spins from a source of
// its own, and a stop flag looked at every few thousand spins.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/scheme/numbers.hpp"
#include "core/simulation/level_amounts.hpp"

namespace brevant::odds::estimate {

// Thrown out of a run when its job is told to stop; not an error.
struct Stopped {};

// How many spins are played between two looks at the stop flag: a few microseconds' worth.
inline constexpr unsigned kSpinsBetweenStopChecks = 4096;

// Spins: a source with `int next()` giving winning numbers 0..36.
template <class Spins>
class EstimateModel : public simulation::TabledAmounts<const simulation::LevelAmounts&> {
 public:
  EstimateModel(const simulation::LevelAmounts& amounts, Spins& spins, const std::atomic<bool>& stop) noexcept
      : TabledAmounts(amounts), spins_(spins), stop_(stop) {}

  scheme::Cover spin() { return scheme::kCoverOf[static_cast<unsigned>(spins_.next())]; }
  void tick() {
    if (++spins_played_ % kSpinsBetweenStopChecks == 0 && stop_.load(std::memory_order_relaxed)) throw Stopped{};
  }

 private:
  Spins& spins_;
  const std::atomic<bool>& stop_;
  unsigned spins_played_ = 0;
};

}  // namespace brevant::odds::estimate
