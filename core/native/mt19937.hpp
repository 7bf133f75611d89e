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
    listed_from_ = -1;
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
  // The accepted tries of a block are listed with the block, in one pass without data-dependent
  // branches, so a draw neither tempers nor guesses at a rejection: it takes the next entry and
  // moves the index past the word it came from.
  int randint_0_36() noexcept {
    if (listed_from_ != index) list_draws(index);
    while (next_draw_ == draw_count_) {
      index = kWords;
      regenerate();
    }
    const DrawEntry entry = draws_[next_draw_++];
    index = entry.word + 1;
    listed_from_ = index;
    return entry.value;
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
    list_draws(0);
  }

 private:
  struct DrawEntry {
    std::uint8_t value;  // the try, below 37
    std::uint16_t word;  // the word it came from
  };

  // The accepted six-bit tries of the words from `from` on. The list stays valid while the
  // index is where the last draw left it; any other change of the index is noticed by
  // randint_0_36, which lists again.
  void list_draws(int from) noexcept {
    int count = 0;
    for (int i = from; i < kWords; ++i) {
      const auto value = static_cast<std::uint8_t>(temper(state[static_cast<std::size_t>(i)]) >> 26);
      draws_[static_cast<std::size_t>(count)] = {value, static_cast<std::uint16_t>(i)};
      count += value < 37 ? 1 : 0;
    }
    draw_count_ = count;
    next_draw_ = 0;
    listed_from_ = from;
  }

  std::array<DrawEntry, kWords> draws_{};
  int draw_count_ = 0;
  int next_draw_ = 0;
  int listed_from_ = -1;  // the index the list starts at; -1: not listed
};

}  // namespace brevant::native
