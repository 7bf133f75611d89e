// The arithmetic of the exact chain: the native model's doubles, rounded to cents after
// every step as a run rounds them, with the scheme's amounts worked out once per level.
// Spins are not drawn here: the chain follows every outcome of a spin instead.
#pragma once

#include <cstdint>

#include "core/scheme/progression.hpp"
#include "core/simulation/level_amounts.hpp"

namespace brevant::odds {

using scheme::Cover;

class ChainModel : public simulation::TabledAmounts<> {
 public:
  // The highest level the model keeps amounts for; up to it every int a run makes is exact
  // in a double. ChainLayout refuses chains that would go past it (they are far larger than
  // any memory).
  static constexpr int64_t kHighestLevel = simulation::kHighestNativeLevel;

  explicit ChainModel(double base_unit)
      : TabledAmounts(simulation::LevelAmounts(base_unit, kHighestLevel)), base_unit_(base_unit) {}

  // The base unit the table was made for, which the scheme's steps take along.
  double base_unit() const { return base_unit_; }

 private:
  double base_unit_;
};

}  // namespace brevant::odds
