// The arithmetic of the exact chain: the native model's doubles, rounded to cents after
// every step as a run rounds them, with the scheme's amounts worked out once per level.
// Spins are not drawn here: the chain follows every outcome of a spin instead.
#pragma once

#include <cstdint>

#include "strategy/simulation/level_amounts.hpp"
#include "strategy/simulation/run.hpp"

namespace brevant::odds {

using simulation::Cover;

class ChainModel : public simulation::NativeArithmetic {
 public:
  // The highest level the model keeps amounts for; up to it every int a run makes is exact
  // in a double. ChainLayout refuses chains that would go past it (they are far larger than
  // any memory).
  static constexpr int64_t kHighestLevel = 72;

  explicit ChainModel(double base_unit) : amounts_(base_unit, kHighestLevel) {}

  double keep(double x) const { return x; }
  void require_playable(double, double) const {}  // the arguments are checked before

  double total_stake(int64_t level, double u) const {
    return amounts_.known(level) ? amounts_.total_stake(level) : beyond(&simulation::scheme::total_stake, level, u);
  }
  double street_credit(int64_t level, double u) const {
    return amounts_.known(level) ? amounts_.street_credit(level) : beyond(&simulation::scheme::street_credit, level, u);
  }
  double corner_credit(int64_t level, double u) const {
    return amounts_.known(level) ? amounts_.corner_credit(level) : beyond(&simulation::scheme::corner_credit, level, u);
  }
  double corner_credit_in_cents(int64_t level, double u) const {
    return amounts_.known(level) ? amounts_.corner_credit_in_cents(level)
                                 : beyond(&simulation::scheme::corner_credit_in_cents, level, u);
  }

 private:
  // A level past the table: the same formula, worked out afresh.
  static double beyond(double (*formula)(simulation::NativeArithmetic&, int64_t, const double&), int64_t level,
                       double u) {
    simulation::NativeArithmetic m;
    return formula(m, level, u);
  }
  simulation::LevelAmounts amounts_;
};

}  // namespace brevant::odds
