// The generator mirror against std::mt19937 (the same algorithm) and against values drawn by
// the runtime's own random module.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "core/native/mt19937.hpp"

namespace {

using brevant::native::Mt19937Mirror;

// Seeding is the runtime's business (the native path only loads getstate()); these transcribe
// init_genrand and init_by_array of the reference MT19937, which random.seed(n) uses for an int
// n with the key being |n| in 32-bit words, least significant first.
void init_genrand(Mt19937Mirror& mt, std::uint32_t seed) {
  mt.state[0] = seed;
  for (int i = 1; i < Mt19937Mirror::kWords; ++i)
    mt.state[i] = 1812433253u * (mt.state[i - 1] ^ (mt.state[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  mt.index = Mt19937Mirror::kWords;
}

Mt19937Mirror seeded_like_random_seed(std::vector<std::uint32_t> key) {
  Mt19937Mirror mt;
  init_genrand(mt, 19650218u);
  constexpr int n = Mt19937Mirror::kWords;
  const int length = static_cast<int>(key.size());
  int i = 1, j = 0;
  for (int k = n > length ? n : length; k > 0; --k) {
    mt.state[i] = (mt.state[i] ^ ((mt.state[i - 1] ^ (mt.state[i - 1] >> 30)) * 1664525u)) + key[j] +
                  static_cast<std::uint32_t>(j);
    ++i, ++j;
    if (i >= n) mt.state[0] = mt.state[n - 1], i = 1;
    if (j >= length) j = 0;
  }
  for (int k = n - 1; k > 0; --k) {
    mt.state[i] = (mt.state[i] ^ ((mt.state[i - 1] ^ (mt.state[i - 1] >> 30)) * 1566083941u)) -
                  static_cast<std::uint32_t>(i);
    ++i;
    if (i >= n) mt.state[0] = mt.state[n - 1], i = 1;
  }
  mt.state[0] = 0x80000000u;
  mt.index = n;
  return mt;
}

TEST(Mt19937Mirror, MatchesStdMt19937AcrossManyRegenerations) {
  for (std::uint32_t seed : {5489u, 0u, 12345u, 0xffffffffu}) {
    Mt19937Mirror mirror;
    init_genrand(mirror, seed);
    std::mt19937 standard(seed);
    for (int i = 0; i < 100'000; ++i) ASSERT_EQ(mirror.next32(), standard()) << "seed " << seed << ", draw " << i;
  }
}

TEST(Mt19937Mirror, SeedingTranscriptionMatchesTheRuntimesState) {
  // random.seed(1); s = random.getstate()[1]: s[:4], s[623], s[624]
  // random.seed(0); random.getstate()[1][:3]
  const Mt19937Mirror one = seeded_like_random_seed({1});
  EXPECT_EQ(one.state[0], 2147483648u);
  EXPECT_EQ(one.state[1], 163610392u);
  EXPECT_EQ(one.state[2], 3414454684u);
  EXPECT_EQ(one.state[3], 213706556u);
  EXPECT_EQ(one.index, 624);
  const Mt19937Mirror zero = seeded_like_random_seed({0});
  EXPECT_EQ(zero.state[1], 766982754u);
  EXPECT_EQ(zero.state[2], 497961170u);
}

TEST(Mt19937Mirror, GivesTheRuntimesGetrandbits) {
  // random.seed(12345); v = [random.getrandbits(32) for _ in range(1250)]
  // v[:5], v[622:627] (across the first regeneration), v[-2:] (after the second)
  Mt19937Mirror mt = seeded_like_random_seed({12345});
  std::vector<std::uint32_t> v;
  for (int i = 0; i < 1250; ++i) v.push_back(mt.getrandbits(32));
  EXPECT_EQ((std::vector<std::uint32_t>(v.begin(), v.begin() + 5)),
            (std::vector<std::uint32_t>{1789368711u, 3146859322u, 43676229u, 3522623596u, 3544234957u}));
  EXPECT_EQ((std::vector<std::uint32_t>(v.begin() + 622, v.begin() + 627)),
            (std::vector<std::uint32_t>{2827482666u, 2049964430u, 4171722749u, 3649179348u, 3014839245u}));
  EXPECT_EQ(v[1248], 614870966u);
  EXPECT_EQ(v[1249], 1603027971u);

  // random.seed(12345); [random.getrandbits(k) for k in (1, 5, 6, 17, 31, 32)]
  Mt19937Mirror narrow = seeded_like_random_seed({12345});
  std::vector<std::uint32_t> bits;
  for (int k : {1, 5, 6, 17, 31, 32}) bits.push_back(narrow.getrandbits(k));
  EXPECT_EQ(bits, (std::vector<std::uint32_t>{0u, 23u, 0u, 107501u, 1772117478u, 3448207591u}));

  // random.seed(2**40 + 7): a two-word key. [random.getrandbits(32) for _ in range(3)]
  Mt19937Mirror wide = seeded_like_random_seed({7u, 256u});
  EXPECT_EQ(wide.next32(), 2635837658u);
  EXPECT_EQ(wide.next32(), 3209733218u);
  EXPECT_EQ(wide.next32(), 3500038837u);
}

TEST(Mt19937Mirror, GivesTheRuntimesRandintAndConsumesTheSameWords) {
  // random.seed(1); [random.randint(0, 36) for _ in range(20)]; then getstate()[1]: index 36
  // (16 of the 36 six-bit draws were rejected), words 0, 1 and 623 after the regeneration.
  Mt19937Mirror mt = seeded_like_random_seed({1});
  std::vector<int> spins;
  for (int i = 0; i < 20; ++i) spins.push_back(mt.randint_0_36());
  EXPECT_EQ(spins, (std::vector<int>{8, 36, 4, 16, 7, 31, 28, 30, 24, 13, 6, 31, 1, 24, 27, 0, 28, 17, 14, 6}));
  EXPECT_EQ(mt.index, 36);
  EXPECT_EQ(mt.state[0], 2145931878u);
  EXPECT_EQ(mt.state[1], 2812664348u);
  EXPECT_EQ(mt.state[623], 3656373148u);

  // random.seed(0); [random.randint(0, 36) for _ in range(5)]
  Mt19937Mirror zero = seeded_like_random_seed({0});
  std::vector<int> zero_spins;
  for (int i = 0; i < 5; ++i) zero_spins.push_back(zero.randint_0_36());
  EXPECT_EQ(zero_spins, (std::vector<int>{24, 26, 2, 16, 32}));
}

TEST(Mt19937Mirror, RandbelowRejectsWithBitLengthBits) {
  // randbelow(n) draws bit_length(n) bits until below n; a power of two never rejects, and
  // n = 1 draws one bit per try and always returns 0 after consuming at least one word.
  Mt19937Mirror a;
  init_genrand(a, 99);
  Mt19937Mirror b = a;
  for (std::uint32_t n : {1u, 2u, 3u, 37u, 64u, 1000u, 0x7fffffffu}) {
    for (int i = 0; i < 2000; ++i) {
      const int k = Mt19937Mirror::bit_length(n);
      std::uint32_t expected = b.next32() >> (32 - k);
      while (expected >= n) expected = b.next32() >> (32 - k);
      ASSERT_EQ(a.randbelow(n), static_cast<int>(expected)) << "n=" << n;
      ASSERT_EQ(a.index, b.index);
    }
  }
}

TEST(Mt19937Mirror, StateRoundTripsThroughLoadAndStore) {
  Mt19937Mirror original;
  init_genrand(original, 2024);
  for (int i = 0; i < 1000; ++i) original.next32();  // index mid-block
  std::array<std::uint32_t, 624> words{};
  original.store(words.data());
  Mt19937Mirror copy;
  copy.load(words.data(), original.index);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(copy.next32(), original.next32());

  // 624 is a valid index (regenerate before the next word); 0 takes word 0 as it stands.
  Mt19937Mirror at_end;
  at_end.load(words.data(), 624);
  Mt19937Mirror at_start;
  at_start.load(words.data(), 0);
  EXPECT_NE(at_end.next32(), at_start.next32());
  EXPECT_EQ(at_end.index, 1);
  EXPECT_THROW(copy.load(words.data(), 625), std::invalid_argument);
  EXPECT_THROW(copy.load(words.data(), -1), std::invalid_argument);
}

}  // namespace

namespace {

// The draws of randint_0_36 come from a table made per block; they must be exactly the
// six-bit tries of randbelow(37), also after loading a state in the middle of a block.
TEST(Mt19937Mirror, SpinDrawsEqualTheRejectionScheme) {
  for (int start : {624, 0, 1, 300, 623}) {
    Mt19937Mirror source;
    init_genrand(source, 4242u);
    source.next32();  // a regenerated block to take the words from
    Mt19937Mirror table, plain;
    table.load(source.state.data(), start);
    plain.load(source.state.data(), start);
    for (int i = 0; i < 200'000; ++i) {
      ASSERT_EQ(table.randint_0_36(), plain.randbelow(37)) << "start " << start << ", draw " << i;
      ASSERT_EQ(table.index, plain.index);
    }
    EXPECT_EQ(table.state, plain.state);
  }
}

}  // namespace
