#pragma once
// An allocator for picture-sized buffers. On a virtual machine, faulting in a
// 36 MB buffer 4 KB at a time costs more than the work done on it, so large
// blocks come straight from the kernel with huge pages asked for; small ones
// from malloc.
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

template <typename T>
struct BigBufferAllocator {
  using value_type = T;
  static constexpr std::size_t kLarge = std::size_t(4) << 20;

  BigBufferAllocator() = default;
  template <typename U>
  BigBufferAllocator(const BigBufferAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kLarge) {
      void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      ::madvise(p, bytes, MADV_HUGEPAGE);  // a hint; ignored where unsupported
      return static_cast<T*>(p);
    }
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }

  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) >= kLarge)
      ::munmap(p, n * sizeof(T));
    else
      std::free(p);
  }

  template <typename U>
  bool operator==(const BigBufferAllocator<U>&) const noexcept {
    return true;
  }
};
