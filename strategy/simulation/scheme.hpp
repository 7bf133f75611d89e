// The betting scheme's covered numbers: four streets and two corners, 20 numbers.
#pragma once

#include <array>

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

}  // namespace brevant::simulation
