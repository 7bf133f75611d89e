// What the scheme stakes and credits at a level L for a base unit u: L units on each street,
// fibo(L) units on each corner. Written once over a number model that supplies round2
// (rounding to cents as round(x, 2)) and fibo (the corner multiplier), so that Python
// objects, doubles and exact integers all go through the same formulas. A model may keep
// these amounts per level, as long as it computes them here.
#pragma once

#include <cstdint>

#include "core/scheme/numbers.hpp"

namespace brevant::scheme {

// What a winning bet brings back, in units of its stake: the stake and the payout.
inline constexpr int64_t kStreetReturn = 12;  // 11 to 1
inline constexpr int64_t kCornerReturn = 9;   // 8 to 1

// The stake of the first spin of a run, at level 1: one unit on each of the six bets.
template <class Model, class Amount>
constexpr Amount first_stake(const Model& m, const Amount& base_unit) {
  return m.round2(6 * base_unit);
}

// The total stake of a spin at a level.
template <class Model, class Amount>
constexpr Amount total_stake(const Model& m, int64_t level, const Amount& base_unit) {
  // Named steps: the operands of an overloaded + are not evaluated in a fixed order, and on
  // Python objects the order of the operations can be seen.
  const Amount streets = (kStreetCount * level) * base_unit;
  const Amount corners = (kCornerCount * m.fibo(level)) * base_unit;
  return m.round2(streets + corners);
}

// The stakes as they are placed: the four streets together (the host plans their chips as
// one total), one street, one corner.
template <class Model, class Amount>
constexpr Amount street_total(const Model& m, int64_t level, const Amount& base_unit) {
  return m.round2((kStreetCount * level) * base_unit);
}
template <class Model, class Amount>
constexpr Amount street_stake(const Model& m, int64_t level, const Amount& base_unit) {
  return m.round2(level * base_unit);
}
template <class Model, class Amount>
constexpr Amount corner_stake(const Model& m, int64_t level, const Amount& base_unit) {
  return m.round2(m.fibo(level) * base_unit);
}

// What a hit credits: the winning bet's stake and its payout.
template <class Model, class Amount>
constexpr Amount street_credit(const Model&, int64_t level, const Amount& base_unit) {
  return (kStreetReturn * level) * base_unit;
}
template <class Model, class Amount>
constexpr Amount corner_credit(const Model& m, int64_t level, const Amount& base_unit) {
  return (kCornerReturn * m.fibo(level)) * base_unit;
}
// The corner credit rounded to cents, which decides a second lowering of the level.
template <class Model, class Amount>
constexpr Amount corner_credit_in_cents(const Model& m, int64_t level, const Amount& base_unit) {
  return m.round2(corner_credit(m, level, base_unit));
}

}  // namespace brevant::scheme
