// The amounts a run can be played with, and why no run can be played with the others: each
// refusal a value with its one text, which the Python-facing code raises and the native
// engines throw. Written over a number model (see amounts.hpp) like the formulas.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/scheme/amounts.hpp"

namespace brevant::scheme {

// Why an amount is refused.
struct Refusal {
  enum class Reason {
    not_finite,    // NaN or an infinity
    not_positive,  // a base unit of zero, below zero or NaN
    never_ends,    // a base unit so small that a run would not end in practice
  };
  Reason reason;

  // The text for the argument `name`, whose value the runtime's repr() spells `value`.
  std::string text(std::string_view name, std::string_view value) const;
};

// A run ends only once its balance moves. At a level where the stake rounds to 0.00 and no
// hit credits a cent, a spin leaves the balance as it is, and so a hit there recovers the
// last balance and takes the run back to level 1: only misses in a row lead past such
// levels. A base unit whose spins move the balance at none of the levels 1 to
// kStillLevelsRefused is refused: a run gets past them with a chance of kChanceMissesInARow
// per try, and every level further up multiplies the length of a run by about 37 / 17
// (measured on exact solves with the same amounts: from 52 expected spins where level 1
// moves to 30,000 where level 9 is the first, 60,000 at level 10).
inline constexpr int64_t kStillLevelsRefused = 9;
inline constexpr double kChanceOfAMiss = 17.0 / 37.0;
inline constexpr double kChanceMissesInARow = [] {
  double chance = 1;
  for (int64_t i = 0; i < kStillLevelsRefused; ++i) chance *= kChanceOfAMiss;
  return chance;
}();

// Whether a spin at `level` moves the balance: its stake, or the credit of a street or a
// corner hit, rounded to cents, is not zero. Each of the three grows with the level.
template <class Model>
bool moves_the_balance(const Model& m, int64_t level, const typename Model::Amount& base_unit) {
  return !(total_stake(m, level, base_unit) == 0LL) || !(m.round2(street_credit(m, level, base_unit)) == 0LL) ||
         !(corner_credit_in_cents(m, level, base_unit) == 0LL);
}

// A base unit must be positive (NaN is not).
template <class Amount>
std::optional<Refusal> positive(const Amount& base_unit) {
  if (!(base_unit > 0LL)) return Refusal{Refusal::Reason::not_positive};
  return std::nullopt;
}

// A run with this positive base unit, whose first stake is `first_stake` (first_stake()),
// ends in practice. A first stake of a cent or more moves the balance at once, and then
// nothing else is asked of the model.
template <class Model>
std::optional<Refusal> ends_in_practice(const Model& m, const typename Model::Amount& base_unit,
                                        const typename Model::Amount& first_stake) {
  if (!(first_stake == 0LL)) return std::nullopt;
  for (int64_t level = 1; level <= kStillLevelsRefused; ++level) {
    if (moves_the_balance(m, level, base_unit)) return std::nullopt;
  }
  return Refusal{Refusal::Reason::never_ends};
}

// Both tests of a base unit, in this order.
template <class Model>
std::optional<Refusal> playable(const Model& m, const typename Model::Amount& base_unit,
                                const typename Model::Amount& first_stake) {
  if (auto refusal = positive(base_unit)) return refusal;
  return ends_in_practice(m, base_unit, first_stake);
}

// An amount as a double must be finite.
inline std::optional<Refusal> finite(double amount) {
  if (!std::isfinite(amount)) return Refusal{Refusal::Reason::not_finite};
  return std::nullopt;
}

// A double as the runtime's repr() spells it (1e-06, 0.0008, 100.0, inf), for the texts of
// the native engines, which have no runtime to ask.
std::string spelled(double value);

}  // namespace brevant::scheme
