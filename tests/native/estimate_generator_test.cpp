// The estimate's generators against published and independently computed values, the
// rejection step of the bounded draw, and the wheel's spread over 0..36.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "odds/estimate/generator.hpp"

namespace {

namespace estimate = brevant::odds::estimate;

TEST(EstimateGenerators, SplitMix64FromZero) {
  estimate::SplitMix64 s{0};
  EXPECT_EQ(s.next(), 0xe220a8397b1dcdafu);
  EXPECT_EQ(s.next(), 0x6e789e6aa1b965f4u);
  EXPECT_EQ(s.next(), 0x06c45d188009454fu);
}

TEST(EstimateGenerators, Xoshiro256ppFromOneTwoThreeFour) {
  estimate::Xoshiro256pp x({1, 2, 3, 4});
  const std::uint64_t expected[] = {41943041u, 58720359u, 3588806011781223u, 3591011842654386u,
                                    9228616714210784205u};
  for (const std::uint64_t value : expected) EXPECT_EQ(x.next(), value);
}

// Replays given 64-bit words.
struct Words {
  std::vector<std::uint64_t> words;
  std::size_t at = 0;
  std::uint64_t next() { return words.at(at++); }
};

TEST(EstimateGenerators, BoundedDrawRejectsTheWordsThatWouldBiasIt) {
  // 2^64 mod 37 is 12: a word whose product with 37 leaves a low word below 12 is drawn again.
  Words zero_then_half{{0, 1ull << 63}};
  EXPECT_EQ(estimate::uniform_below(zero_then_half, 37), 18u);
  EXPECT_EQ(zero_then_half.at, 2u);
  // Low words 11 and 20, both below the bound: only the first is drawn again.
  Words low_11_then_top{{0xe45306eb3e45306fu, ~0ull}};
  EXPECT_EQ(estimate::uniform_below(low_11_then_top, 37), 36u);
  EXPECT_EQ(low_11_then_top.at, 2u);
  Words low_20{{0x9f22983759f22984u}};
  EXPECT_EQ(estimate::uniform_below(low_20, 37), 23u);
  EXPECT_EQ(low_20.at, 1u);
  // The largest word gives the largest number.
  Words top{{~0ull}};
  EXPECT_EQ(estimate::uniform_below(top, 37), 36u);
  EXPECT_EQ(top.at, 1u);
}

TEST(EstimateGenerators, TheWheelIsEvenOverTheThirtySevenNumbers) {
  estimate::Wheel wheel(estimate::block_generator(12345, 0));
  constexpr int kDraws = 37 * 100000;
  std::array<int, 37> counts{};
  for (int i = 0; i < kDraws; ++i) {
    const int n = wheel.next();
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 36);
    ++counts[static_cast<std::size_t>(n)];
  }
  double chi_square = 0;
  for (const int c : counts) chi_square += (c - 100000.0) * (c - 100000.0) / 100000.0;
  // 36 degrees of freedom: above 85 happens by chance about once in a million.
  EXPECT_LT(chi_square, 85.0);
}

TEST(EstimateGenerators, BlocksAndSeedsStartApart) {
  std::set<std::uint64_t> first_words;
  for (std::uint64_t seed : {0ull, 1ull, 2ull, ~0ull}) {
    for (std::uint64_t block = 0; block < 1000; ++block) first_words.insert(estimate::block_generator(seed, block).next());
  }
  EXPECT_EQ(first_words.size(), 4000u);
}

}  // namespace
