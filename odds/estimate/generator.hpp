// The estimate's own spin source: xoshiro256++ seeded per block through SplitMix64, and an
// unbiased draw of a winning number 0..36 from it (Lemire's multiply-and-reject).
#pragma once

#include <array>
#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace brevant::odds::estimate {

// SplitMix64: the standard seeder of the xoshiro family. Its output function is a bijection
// of 64-bit words, so distinct inputs give distinct outputs.
struct SplitMix64 {
  std::uint64_t state;

  static constexpr std::uint64_t mix(std::uint64_t z) noexcept {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  constexpr std::uint64_t next() noexcept {
    state += 0x9e3779b97f4a7c15u;
    return mix(state);
  }
};

// xoshiro256++ (Blackman and Vigna): 256 bits of state, period 2^256 - 1, fast and of high
// statistical quality for simulation.
class Xoshiro256pp {
 public:
  // The four state words, not all zero.
  explicit constexpr Xoshiro256pp(const std::array<std::uint64_t, 4>& state) noexcept : s_(state) {}

  constexpr std::uint64_t next() noexcept {
    const std::uint64_t result = rotl(s_[0] + s_[3], 23) + s_[0];
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }

 private:
  static constexpr std::uint64_t rotl(std::uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }
  std::array<std::uint64_t, 4> s_;
};

// The high and low words of the 128-bit product a * b.
inline std::uint64_t multiply_high(std::uint64_t a, std::uint64_t b, std::uint64_t& low) noexcept {
#if defined(_MSC_VER) && !defined(__clang__)
  std::uint64_t high;
  low = _umul128(a, b, &high);
  return high;
#else
  __extension__ using u128 = unsigned __int128;
  const u128 product = static_cast<u128>(a) * b;
  low = static_cast<std::uint64_t>(product);
  return static_cast<std::uint64_t>(product >> 64);
#endif
}

// A uniformly distributed integer 0 <= n < bound (bound >= 1), exactly: the high word of
// x * bound, rejecting the 2^64 mod bound low words that would make some values likelier.
// For bound 37 the low word falls below the bound in about 2 draws in 10^18, so a draw
// costs one generator step and one multiplication.
template <class Generator>
std::uint64_t uniform_below(Generator& generator, std::uint64_t bound) noexcept {
  std::uint64_t low;
  std::uint64_t high = multiply_high(generator.next(), bound, low);
  if (low < bound) {
    const std::uint64_t threshold = (0 - bound) % bound;  // 2^64 mod bound
    while (low < threshold) high = multiply_high(generator.next(), bound, low);
  }
  return high;
}

// The generator of one block of runs: the block's key (the seed and the block's index mixed,
// distinct for distinct blocks of one seed), expanded by SplitMix64 into the four state words.
inline Xoshiro256pp block_generator(std::uint64_t seed, std::uint64_t block) noexcept {
  SplitMix64 expand{SplitMix64::mix(SplitMix64::mix(seed) ^ block)};
  // Four successive SplitMix64 outputs are four distinct words, so never all zero.
  const std::uint64_t a = expand.next(), b = expand.next(), c = expand.next(), d = expand.next();
  return Xoshiro256pp({a, b, c, d});
}

// Winning numbers 0..36 of a fair single-zero wheel.
class Wheel {
 public:
  explicit Wheel(Xoshiro256pp generator) noexcept : generator_(generator) {}
  int next() noexcept { return static_cast<int>(uniform_below(generator_, 37)); }

 private:
  Xoshiro256pp generator_;
};

}  // namespace brevant::odds::estimate
