// An allocator for large arrays that start at zero: the system's fresh pages are zero, so a
// vector of it, resized once from empty, is zero without writing a byte, and each page is
// touched first where it is used. (Eight solver threads value-initializing 100 MB each took a
// tenth of a second before any of them began, most of it spent faulting the pages in at once.)
// Only for vectors resized once from empty: an element destroyed and made again in place is
// not zeroed.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace brevant::native {

template <class T>
struct ZeroedAllocator {
  using value_type = T;
  // From this size on, pages of their own from the system; below it, the heap, zeroed here.
  static constexpr std::size_t kPagesFrom = std::size_t{1} << 20;

  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
#if defined(__linux__)
    if (bytes >= kPagesFrom) {
      void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      return static_cast<T*>(p);
    }
#endif
    void* p = ::operator new(bytes, std::align_val_t(alignof(T)));
    std::memset(p, 0, bytes);
    return static_cast<T*>(p);
  }

  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
#if defined(__linux__)
    if (bytes >= kPagesFrom) {
      munmap(p, bytes);
      return;
    }
#endif
    ::operator delete(p, std::align_val_t(alignof(T)));
  }

  // A value-initialized element of a trivial type is the zero the memory already holds.
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0 && std::is_trivially_default_constructible_v<U>) {
      static_assert(std::is_trivially_destructible_v<U>);
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }

  template <class U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept {
    return true;
  }
};

// A vector of it (resized once from empty).
template <class T>
using ZeroedVector = std::vector<T, ZeroedAllocator<T>>;

}  // namespace brevant::native
