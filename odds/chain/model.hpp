// The arithmetic of the exact chain: the native model's doubles, rounded to cents after
// every step as a run rounds them, with the scheme's amounts worked out once per level.
// Spins are not drawn here: the chain follows every outcome of a spin instead.
#pragma once

#include <array>
#include <cstdint>

#include "strategy/simulation/fibo.hpp"
#include "strategy/simulation/native/cents.hpp"
#include "strategy/simulation/run.hpp"

namespace brevant::odds {

using simulation::Cover;

class ChainModel {
 public:
  using Amount = double;
  // The highest level whose scheme amounts the model keeps; a run of the chain's size never
  // comes near it (see ChainLayout).
  static constexpr int64_t kHighestLevel = 72;

  explicit ChainModel(double base_unit) {
    for (int64_t level = 1; level <= kHighestLevel; ++level) {
      const auto i = static_cast<std::size_t>(level);
      stakes_[i] = simulation::scheme::total_stake(*this, level, base_unit);
      street_credits_[i] = simulation::scheme::street_credit(*this, level, base_unit);
      corner_credits_[i] = simulation::scheme::corner_credit(*this, level, base_unit);
      corner_credits_in_cents_[i] = simulation::scheme::corner_credit_in_cents(*this, level, base_unit);
    }
  }

  Amount round2(const Amount& x) const { return native::round_cents(x); }
  Amount keep(const Amount& x) const { return x; }
  Amount fibo(int64_t level) const { return static_cast<double>(simulation::fibo_value(level)); }
  void require_positive(const Amount&) const {}  // the arguments are checked before

  Amount total_stake(int64_t level, const Amount& u) {
    return known(level) ? stakes_[index(level)] : simulation::scheme::total_stake(*this, level, u);
  }
  Amount street_credit(int64_t level, const Amount& u) {
    return known(level) ? street_credits_[index(level)] : simulation::scheme::street_credit(*this, level, u);
  }
  Amount corner_credit(int64_t level, const Amount& u) {
    return known(level) ? corner_credits_[index(level)] : simulation::scheme::corner_credit(*this, level, u);
  }
  Amount corner_credit_in_cents(int64_t level, const Amount& u) {
    return known(level) ? corner_credits_in_cents_[index(level)]
                        : simulation::scheme::corner_credit_in_cents(*this, level, u);
  }

 private:
  static bool known(int64_t level) { return level >= 1 && level <= kHighestLevel; }
  static std::size_t index(int64_t level) { return static_cast<std::size_t>(level); }
  std::array<Amount, kHighestLevel + 1> stakes_{}, street_credits_{}, corner_credits_{}, corner_credits_in_cents_{};
};

}  // namespace brevant::odds
