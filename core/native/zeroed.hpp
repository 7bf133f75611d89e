// An allocator for large arrays that start at zero: the system's fresh pages are zero, so a
// vector of it, resized once from empty, is zero without writing a byte, and each page is
// touched first where it is used. (Eight solver threads value-initializing 100 MB each took a
// tenth of a second before any of them began, most of it spent faulting the pages in at once.)
// Only for vectors resized once from empty: an element destroyed and made again in place is
// not zeroed. The largest arrays begin on a huge page's boundary and are offered to the system
// as huge pages: a solver's passes stream over tens of arrays of megabytes each, and with pages
// of 4 KiB they fault a page in every 4 KiB and miss the translation cache at every new page of
// each stream (on eight threads of the 351-million-state chain the whole process took 0.96 of
// its time, median of eleven, and a fifth less system time). Where the system gives none, they
// are ordinary pages; either way the resident memory is at most the array's own bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace brevant::native {

template <class T>
struct ZeroedAllocator {
  using value_type = T;
  // From this size on, pages of their own from the system; below it, the heap, zeroed here.
  static constexpr std::size_t kPagesFrom = std::size_t{1} << 20;
  // From this size on, beginning on a huge page's boundary, and offered as huge pages.
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  static constexpr std::size_t kHugeFrom = std::size_t{2} << 20;

  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
#if defined(__linux__)
    if (bytes >= kHugeFrom) return static_cast<T*>(map_on_huge_pages(bytes));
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

#if defined(__linux__)
  // `bytes` of fresh pages from a huge page's boundary: a mapping a huge page longer, its ends
  // beyond the array returned to the system (so munmap of the array's bytes frees it all).
  static void* map_on_huge_pages(std::size_t bytes) {
    const std::size_t span = bytes + kHugePage;
    void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t end = (aligned + bytes + page - 1) & ~(page - 1);
    if (aligned > start) munmap(p, aligned - start);
    if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
    // Advice only: without huge pages the array is on ordinary ones.
    madvise(reinterpret_cast<void*>(aligned), end - aligned, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
  }
#endif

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
