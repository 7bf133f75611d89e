// A mirror of the runtime's shared generator (the MT19937 of random.Random) and of the draws the
// simulation makes from it, so that a native run consumes exactly the words the runtime would.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>

namespace brevant::native {

struct Mt19937Mirror {
  static constexpr int kWords = 624;
  static constexpr int kShift = 397;

  // Laid out as random.getstate()[1]: the 624 words, then the index of the next word to temper.
  // Change them through load only.
  std::array<std::uint32_t, kWords> state{};
  int index = kWords;

  // The runtime accepts any index from 0 to 624 in setstate; 624 means "regenerate first".
  static constexpr bool valid_index(long long i) noexcept { return i >= 0 && i <= kWords; }

  // words: the first 624 values of random.getstate()[1]; index: its last value.
  void load(const std::uint32_t* words, int next_index) {
    if (!valid_index(next_index)) throw std::invalid_argument("generator index outside 0..624");
    for (int i = 0; i < kWords; ++i) state[i] = words[i];
    index = next_index;
    note_draws(index);
  }
  // Writes the 624 words to words; the index to put after them is `index`.
  void store(std::uint32_t* words) const {
    for (int i = 0; i < kWords; ++i) words[i] = state[i];
  }

  static constexpr std::uint32_t temper(std::uint32_t y) noexcept {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
  }

  std::uint32_t next32() noexcept {
    if (index >= kWords) regenerate();
    return temper(state[index++]);
  }

  // 1 <= k <= 32: one word, its top k bits (the runtime's getrandbits for k up to 32).
  std::uint32_t getrandbits(int k) noexcept { return next32() >> (32 - k); }

  // 1 <= n <= 2^31 - 1. The runtime's _randbelow_with_getrandbits: draw bit_length(n) bits until
  // the value is below n.
  int randbelow(std::uint32_t n) noexcept {
    const int k = bit_length(n);
    std::uint32_t r = getrandbits(k);
    while (r >= n) r = getrandbits(k);
    return static_cast<int>(r);
  }

  // random.randint(0, 36) is 0 + _randbelow(37): six bits per try, about 1.73 words per draw.
  // The top six bits of every word of the block are worked out with the block, in one pass the
  // compiler can vectorise, so a try is one byte read.
  int randint_0_36() noexcept {
    for (;;) {
      if (index >= kWords) regenerate();
      const int r = draws_[static_cast<std::size_t>(index++)];
      if (r < 37) return r;
    }
  }

  static constexpr int bit_length(std::uint32_t n) noexcept {
    int k = 0;
    while (n != 0) {
      ++k;
      n >>= 1;
    }
    return k;
  }

  // Rarely taken (once per 624 words), so kept out of next32's inlined body.
#if defined(__GNUC__)
  __attribute__((noinline))
#endif
  void regenerate() noexcept {
    constexpr std::uint32_t kMatrixA = 0x9908b0dfu, kUpper = 0x80000000u, kLower = 0x7fffffffu;
    auto twist = [](std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
      const std::uint32_t y = (upper & kUpper) | (lower & kLower);
      return far ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    };
    int kk = 0;
    for (; kk < kWords - kShift; ++kk) state[kk] = twist(state[kk], state[kk + 1], state[kk + kShift]);
    for (; kk < kWords - 1; ++kk)
      state[kk] = twist(state[kk], state[kk + 1], state[kk + (kShift - kWords)]);
    state[kWords - 1] = twist(state[kWords - 1], state[0], state[kShift - 1]);
    index = 0;
    note_draws(0);
  }

 private:
  // The six-bit tries of the words from `from` on; valid as long as `state` changes only
  // through load and regenerate.
  void note_draws(int from) noexcept {
    for (int i = from; i < kWords; ++i) draws_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(temper(state[i]) >> 26);
  }
  std::array<std::uint8_t, kWords> draws_{};
};

}  // namespace brevant::native
