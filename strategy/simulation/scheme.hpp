// The betting scheme: the covered numbers (four streets and two corners, 20 numbers) and
// the amounts staked and credited at a level, for the simulator and the live driver alike.
#pragma once

#include <array>
#include <cstdint>

namespace brevant::simulation {

inline constexpr std::array<int, 12> kWinningStreets = {7, 8, 9, 16, 17, 18, 19, 20, 21, 28, 29, 30};
inline constexpr std::array<int, 8> kWinningCorners = {11, 12, 14, 15, 23, 24, 26, 27};

enum class Cover : unsigned char { miss, street, corner };

// What a winning number 0..36 does to the strategy's bets.
inline constexpr std::array<Cover, 37> kCoverOf = [] {
  std::array<Cover, 37> table{};
  for (int n : kWinningStreets) table[n] = Cover::street;
  for (int n : kWinningCorners) table[n] = Cover::corner;
  return table;
}();

// The amounts of the betting scheme at a level, for a base unit. A model may keep them
// per level, as long as it computes them by these formulas. The model supplies round2 and
// fibo.
namespace scheme {
// The total stake of a spin: four streets of level units, two corners of fibo(level).
template <class Model, class Amount>
Amount total_stake(Model& m, int64_t level, const Amount& base_unit) {
  // Named steps: the operands of an overloaded + are not evaluated in a fixed order, and on
  // Python objects the order of the operations can be seen.
  const Amount streets = (4 * level) * base_unit;
  const Amount corners = (2 * m.fibo(level)) * base_unit;
  return m.round2(streets + corners);
}
// A street hit returns the street's stake and its 11-to-1 payout.
template <class Model, class Amount>
Amount street_credit(Model&, int64_t level, const Amount& base_unit) {
  return (12 * level) * base_unit;
}
// A corner hit returns the corner's stake and its 8-to-1 payout.
template <class Model, class Amount>
Amount corner_credit(Model& m, int64_t level, const Amount& base_unit) {
  return (9 * m.fibo(level)) * base_unit;
}
// The corner credit rounded to cents, which decides a second lowering of the level.
template <class Model, class Amount>
Amount corner_credit_in_cents(Model& m, int64_t level, const Amount& base_unit) {
  return m.round2(corner_credit(m, level, base_unit));
}
}  // namespace scheme

}  // namespace brevant::simulation
