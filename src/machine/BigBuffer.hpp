#pragma once
// An allocator for picture-sized buffers. On a virtual machine, faulting in a
// 36 MB buffer 4 KB at a time costs more than the work done on it, so blocks
// of a megabyte and more come straight from the kernel in whole huge pages
// (which a thread can keep, see below); small ones come from malloc.
//
// Elements are default-initialised, so a buffer of bytes is not cleared
// before its owner writes it: owners must write every byte they later read.
//
// A thread that works on one picture after another can keep its freed large
// blocks for the next picture with a TBigBufferReuse, saving the kernel's
// clearing and faulting of fresh pages; other threads give them back at once.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bigbuffer {

inline constexpr std::size_t kMapped = std::size_t(1) << 20;
inline constexpr std::size_t kHugePage = std::size_t(2) << 20;

inline std::size_t MappedLength(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// A block of whole huge pages, aligned to one, with huge pages asked for: a
// 3 MB picture then costs two page faults instead of 768. nullptr when the
// kernel refuses.
inline void* MapHuge(std::size_t bytes) {
  const std::size_t length = MappedLength(bytes);
  void* p = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
  if (p == MAP_FAILED) return nullptr;
  char* start = static_cast<char*>(p);
  char* aligned = reinterpret_cast<char*>(
      (reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) / kHugePage * kHugePage);
  if (aligned > start) ::munmap(start, std::size_t(aligned - start));
  char* end = start + length + kHugePage;
  if (end > aligned + length) ::munmap(aligned + length, std::size_t(end - (aligned + length)));
  ::madvise(aligned, length, MADV_HUGEPAGE);  // a hint; ignored where unsupported
  return aligned;
}

inline void Unmap(void* p, std::size_t bytes) { ::munmap(p, MappedLength(bytes)); }

// Freed large blocks kept by the current thread, matched by exact size (a
// worker's pictures of one size ask for the same sizes again). Room for what
// one picture frees: the file's bytes, the decoded picture, the edge
// strengths and the accumulator, and one more.
struct TKeptBlocks {
  static constexpr int kMost = 5;
  int enabled = 0;  // nesting depth of TBigBufferReuse on this thread
  void* blocks[kMost] = {};
  std::size_t sizes[kMost] = {};

  void* Take(std::size_t bytes) {
    for (int i = 0; i < kMost; ++i)
      if (blocks[i] != nullptr && sizes[i] == bytes) {
        void* p = blocks[i];
        blocks[i] = nullptr;
        return p;
      }
    return nullptr;
  }
  // False when there is no room; the caller unmaps the block.
  bool Keep(void* p, std::size_t bytes) {
    if (enabled == 0) return false;
    for (int i = 0; i < kMost; ++i)
      if (blocks[i] == nullptr) {
        blocks[i] = p;
        sizes[i] = bytes;
        return true;
      }
    // Full: the oldest-kept slot is as good as any; make room by unmapping it.
    Unmap(blocks[0], sizes[0]);
    blocks[0] = p;
    sizes[0] = bytes;
    return true;
  }
  void Release() {
    for (int i = 0; i < kMost; ++i)
      if (blocks[i] != nullptr) {
        Unmap(blocks[i], sizes[i]);
        blocks[i] = nullptr;
      }
  }
  ~TKeptBlocks() { Release(); }
};

inline TKeptBlocks& Kept() {
  thread_local TKeptBlocks kept;
  return kept;
}

}  // namespace bigbuffer

// While one exists on a thread, that thread keeps up to five freed large
// blocks for reuse; the last one to end gives them back.
class TBigBufferReuse {
public:
  TBigBufferReuse() { ++bigbuffer::Kept().enabled; }
  ~TBigBufferReuse() {
    if (--bigbuffer::Kept().enabled == 0) bigbuffer::Kept().Release();
  }
  TBigBufferReuse(const TBigBufferReuse&) = delete;
  TBigBufferReuse& operator=(const TBigBufferReuse&) = delete;
};

template <typename T>
struct BigBufferAllocator {
  using value_type = T;

  BigBufferAllocator() = default;
  template <typename U>
  BigBufferAllocator(const BigBufferAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > (std::size_t(-1) - 2 * bigbuffer::kHugePage) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= bigbuffer::kMapped) {
      if (void* kept = bigbuffer::Kept().Take(bytes)) return static_cast<T*>(kept);
      if (void* p = bigbuffer::MapHuge(bytes)) return static_cast<T*>(p);
      throw std::bad_alloc();
    }
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }

  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= bigbuffer::kMapped) {
      if (!bigbuffer::Kept().Keep(p, bytes)) bigbuffer::Unmap(p, bytes);
    } else {
      std::free(p);
    }
  }

  // Default-initialisation: no clearing of bytes that are written next.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }

  template <typename U>
  bool operator==(const BigBufferAllocator<U>&) const noexcept {
    return true;
  }
};
