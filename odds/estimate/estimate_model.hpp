// The number model the estimate plays the simulator's run with: doubles rounded by the
// native cents rounding, the scheme's amounts looked up per level, spins from a source of
// its own, and a stop flag looked at every few thousand spins.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>

#include "strategy/simulation/fibo_value.hpp"
#include "strategy/simulation/level_amounts.hpp"
#include "strategy/simulation/scheme.hpp"

namespace brevant::odds::estimate {

// Thrown out of a run when its job is told to stop; not an error.
struct Stopped {};

// How many spins are played between two looks at the stop flag: a few microseconds' worth.
inline constexpr unsigned kSpinsBetweenStopChecks = 4096;

// Spins: a source with `int next()` giving winning numbers 0..36.
template <class Spins>
class EstimateModel : public simulation::NativeArithmetic {
 public:
  EstimateModel(const simulation::LevelAmounts& amounts, Spins& spins, const std::atomic<bool>& stop) noexcept
      : amounts_(amounts), spins_(spins), stop_(stop) {}

  double keep(double x) const noexcept { return x; }
  // Levels past the table are worked out by the same formulas; the table's bound is the
  // highest level a run can reach, so this only guards against a bound set too low.
  double total_stake(int64_t level, double u) const {
    return amounts_.known(level) ? amounts_.total_stake(level) : simulation::scheme::total_stake(beyond(level), level, u);
  }
  double street_credit(int64_t level, double u) const {
    return amounts_.known(level) ? amounts_.street_credit(level)
                                 : simulation::scheme::street_credit(beyond(level), level, u);
  }
  double corner_credit(int64_t level, double u) const {
    return amounts_.known(level) ? amounts_.corner_credit(level)
                                 : simulation::scheme::corner_credit(beyond(level), level, u);
  }
  double corner_credit_in_cents(int64_t level, double u) const {
    return amounts_.known(level) ? amounts_.corner_credit_in_cents(level)
                                 : simulation::scheme::corner_credit_in_cents(beyond(level), level, u);
  }
  simulation::Cover spin() { return simulation::kCoverOf[static_cast<unsigned>(spins_.next())]; }
  // The job admits positive base units whose first stake is a cent or more only.
  void require_playable(double, double) const noexcept {}
  void tick() {
    if (++spins_played_ % kSpinsBetweenStopChecks == 0 && stop_.load(std::memory_order_relaxed)) throw Stopped{};
  }

 private:
  // The model for the formulas at a level outside the table, as long as the progression is exact.
  const EstimateModel& beyond(int64_t level) const {
    if (level > simulation::kLargestExactLevel) throw std::out_of_range("a run went past level 91");
    return *this;
  }

  const simulation::LevelAmounts& amounts_;
  Spins& spins_;
  const std::atomic<bool>& stop_;
  unsigned spins_played_ = 0;
};

}  // namespace brevant::odds::estimate
