// The numbers the strategy covers and the bets that cover them: four streets and two
// corners, 20 of the 37 numbers, and where the host puts those bets on its layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace brevant::scheme {

// The bets as the host names them on its layout: street k holds 3k - 2, 3k - 1 and 3k;
// a corner is named by its lowest number n and holds n, n + 1, n + 3 and n + 4.
inline constexpr std::array<int, 4> kStreets = {3, 6, 7, 10};
inline constexpr std::array<int, 2> kCorners = {11, 23};
inline constexpr int64_t kStreetCount = kStreets.size();
inline constexpr int64_t kCornerCount = kCorners.size();

// The numbers those bets cover, in the order the strategy lists them: the street numbers,
// then the corner numbers (`winning_numbers` is the two joined).
inline constexpr std::array<int, 12> kWinningStreets = {7, 8, 9, 16, 17, 18, 19, 20, 21, 28, 29, 30};
inline constexpr std::array<int, 8> kWinningCorners = {11, 12, 14, 15, 23, 24, 26, 27};

static_assert(
    [] {
      std::size_t i = 0;
      for (int street : kStreets) {
        for (int n : {3 * street - 2, 3 * street - 1, 3 * street}) {
          if (kWinningStreets[i++] != n) return false;
        }
      }
      return i == kWinningStreets.size();
    }(),
    "the winning street numbers are the numbers of the streets placed");
static_assert(
    [] {
      std::size_t i = 0;
      for (int corner : kCorners) {
        for (int n : {corner, corner + 1, corner + 3, corner + 4}) {
          if (kWinningCorners[i++] != n) return false;
        }
      }
      return i == kWinningCorners.size();
    }(),
    "the winning corner numbers are the numbers of the corners placed");

enum class Cover : unsigned char { miss, street, corner };

// What a winning number 0..36 does to the strategy's bets.
inline constexpr std::array<Cover, 37> kCoverOf = [] {
  std::array<Cover, 37> table{};
  for (int n : kWinningStreets) table[n] = Cover::street;
  for (int n : kWinningCorners) table[n] = Cover::corner;
  return table;
}();

}  // namespace brevant::scheme
