// The zeroed allocator: a vector of it, resized once from empty, holds zeros whether its memory
// comes from pages of its own or from the heap, also where that memory was used and freed just
// before.
#include "core/native/zeroed.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct alignas(64) Wide {
  double x[8];
};

template <class T>
using Zeroed = brevant::native::ZeroedVector<T>;

template <class T>
bool all_zero(const Zeroed<T>& v) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(v.data());
  return std::all_of(bytes, bytes + v.size() * sizeof(T), [](unsigned char b) { return b == 0; });
}

TEST(ZeroedAllocator, ResizedFromEmptyHoldsZerosOnEveryPath) {
  constexpr std::size_t kPages = brevant::native::ZeroedAllocator<Wide>::kPagesFrom;
  constexpr std::size_t kHuge = brevant::native::ZeroedAllocator<Wide>::kHugeFrom;
  // From the heap (where blocks of the same size were just written and freed, so that the
  // allocation likely gets one of them back), at the page threshold and above it, and at the
  // huge pages' threshold and above it.
  for (const std::size_t bytes : {std::size_t{6400}, kPages - 64, kPages, kPages * 3 + 64, kHuge, kHuge * 2 + 64}) {
    std::vector<void*> used;
    for (int i = 0; i < 16; ++i) {
      void* p = ::operator new(bytes, std::align_val_t(alignof(Wide)));
      std::memset(p, 0xAB, bytes);
      used.push_back(p);
    }
    for (void* p : used) ::operator delete(p, std::align_val_t(alignof(Wide)));
    Zeroed<Wide> v;
    v.resize(bytes / sizeof(Wide));
    EXPECT_TRUE(all_zero(v)) << bytes << " bytes";
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % alignof(Wide), 0u);
  }
}

// The largest arrays begin on a huge page's boundary, whatever the mapping the system gave,
// and the whole of each can be written and freed (the ends of the mapping beyond it are gone,
// so the bytes freed are the array's); many in turn, so that a mapping's ends fall differently.
TEST(ZeroedAllocator, LargestArraysBeginOnAHugePage) {
  using Allocator = brevant::native::ZeroedAllocator<Wide>;
  for (int i = 0; i < 8; ++i) {
    const std::size_t count = (Allocator::kHugeFrom + static_cast<std::size_t>(i) * 4160) / sizeof(Wide);
    Zeroed<Wide> v;
    v.resize(count);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % Allocator::kHugePage, 0u) << count;
    std::memset(v.data(), 0xCD, count * sizeof(Wide));
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(v.data())[count * sizeof(Wide) - 1], 0xCD);
  }
}

TEST(ZeroedAllocator, ElementsGivenAValueKeepIt) {
  Zeroed<int> v(5, 7);
  v.push_back(9);
  EXPECT_EQ(v, (Zeroed<int>{7, 7, 7, 7, 7, 9}));
}

}  // namespace
