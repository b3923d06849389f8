// Memory faults in the Qt-free layers: sizes that can't be had end in
// EOutOfMemory, an overflowing size never reaches the allocator, and a
// sequence of commands with its error paths leaks nothing.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <new>

#include "BitmapText.hpp"
#include "JpegBuilder.hpp"
#include "RobustnessSupport.hpp"
#include "bitmap/Errors.hpp"
#include "bitmap/TBitmap.hpp"
#include "bitmap/WordArray.hpp"
#include "commands/ImageCommands.hpp"
#include "formats/PictureFile.hpp"
#include "formats/PngFile.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Impossible sizes must come back as a failed allocation, not as a report.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

// Every request while recording is kept, so a test can see which sizes reached
// the allocator. This program gets memory through operator new, and picture
// buffers straight from mmap; both are replaced here.
namespace {
constexpr int kMaxRecorded = 64;
bool g_recording = false;
std::size_t g_requests[kMaxRecorded];
int g_requestCount = 0;
void Record(std::size_t n) {
  if (g_recording && g_requestCount < kMaxRecorded) g_requests[g_requestCount++] = n;
}
}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
// AddressSanitizer has its own mmap interceptor; the tests that need this one
// don't run there.
extern "C" void* mmap(void* addr, std::size_t length, int prot, int flags, int fd, off_t offset) {
  if (flags & MAP_ANONYMOUS) Record(length);
  return reinterpret_cast<void*>(syscall(SYS_mmap, addr, length, prot, flags, fd, offset));
}
#endif

// GCC sees free() meet the pointer from this very operator new once inlined
// and warns of a mismatch that isn't one.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  Record(n);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace robustness;

// What happened while fn ran: whether it raised EOutOfMemory, and every size
// that reached operator new.
struct Attempt {
  bool outOfMemory = false;
  std::vector<std::size_t> requests;
};

template <typename Fn>
Attempt Try(Fn fn) {
  struct Recording {
    Recording() {
      g_requestCount = 0;
      g_recording = true;
    }
    ~Recording() { g_recording = false; }
  };
  Attempt a;
  {
    Recording on;
    try {
      fn();
    } catch (const EOutOfMemory&) {
      a.outOfMemory = true;
    }
  }
  a.requests.assign(g_requests, g_requests + g_requestCount);
  return a;
}

// Sizes whose bytes exceed what the allocator can give, some of which wrap
// when computed in 32 bits: each raises EOutOfMemory, and a request that does
// reach the allocator asks for the full size, never for a wrapped remainder.
TEST(MemoryCore, ImpossibleSizesRaiseOutOfMemoryWithoutAWrappedRequest) {
  struct Case {
    const char* what;
    std::function<void()> allocate;
    long double bytes;      // the true size, computed without overflow
    bool reachesAllocator;  // false: refused before, as more than a vector can hold
  };
  const long double intMax = INT_MAX;
  const std::vector<Case> cases = {
      {"TBitmap INT_MAX x INT_MAX", [] { TBitmap().SetSize(INT_MAX, INT_MAX); },
       (intMax * 3 + 1) * intMax, false},
      {"TBitmap 1 x 1 grown to 1 x INT_MAX",
       [] {
         TBitmap b;
         b.SetSize(1, 1);
         b.SetHeight(INT_MAX);
       },
       4 * intMax, true},
      {"TWordMatrix INT_MAX x INT_MAX", [] { TWordMatrix(INT_MAX, INT_MAX); }, 2 * intMax * intMax,
       true},
      {"TWordMatrix 65536 x 65537", [] { TWordMatrix(65536, 65537); }, 2.0L * 65536 * 65537, true},
  };
  if (kAddressSanitizer)
    GTEST_SKIP() << "the address-space limit can't be set under AddressSanitizer";
  for (const Case& c : cases) {
    Attempt a;
    {
      // Bounds the sizes that would fit in the machine's address space.
      AddressSpaceLimit limit(64 << 20);
      a = Try(c.allocate);
    }
    EXPECT_TRUE(a.outOfMemory) << c.what;
    for (std::size_t n : a.requests)
      EXPECT_TRUE(n < 4096 || (long double)n >= c.bytes)
          << c.what << ": asked for " << n << " bytes of " << c.bytes;
    // A picture buffer is mapped in whole huge pages with one more to align
    // it, so its request may exceed the size by less than two of them.
    const long double slack = 2.0L * (2 << 20);
    const bool fullRequest = std::any_of(a.requests.begin(), a.requests.end(), [&](std::size_t n) {
      return (long double)n >= c.bytes && (long double)n < c.bytes + slack;
    });
    std::string asked;
    for (std::size_t n : a.requests) asked += " " + std::to_string(n);
    EXPECT_EQ(fullRequest, c.reachesAllocator) << c.what << "; sizes asked for:" << asked;
  }
}

// RLIMIT_AS can't be lowered under AddressSanitizer, but the sizes that
// overflow 64 bits need no limit: the allocator fails them itself.
// Every distance of a picture whose counts alone would not fit the memory
// is refused before any work, saying what it would need; the default reach
// needs no more for a larger picture.
TEST(MemoryCore, EveryDistanceBeyondTheMemoryIsRefusedSayingWhatItNeeds) {
  const std::uint64_t megabytes10 = 10'000'000;
  // D = 1413: 1024 x 2827 counts, 5.8 MB; D = 2828: 1024 x 5657, 11.6 MB.
  EXPECT_EQ(ReachFor(TDistances::All, 1000, 1000, megabytes10).Bins, 2827);
  try {
    ReachFor(TDistances::All, 2000, 2000, megabytes10);
    ADD_FAILURE() << "no refusal";
  } catch (const EOutOfMemory& e) {
    EXPECT_STREQ(e.what(),
                 "every distance of a 2000 x 2000 picture needs 11.6 MB for its votes "
                 "(1024 x 5657 counts), more than the 10.0 MB this machine has");
  }
  EXPECT_EQ(ReachFor(TDistances::Designed, 1 << 20, 256, 1), kDesignedReach);
}

TEST(MemoryCore, SizesBeyondAnyAddressSpaceFailEverywhere) {
  const Attempt a = Try([] { TWordMatrix(INT_MAX, INT_MAX); });
  EXPECT_TRUE(a.outOfMemory);
  for (std::size_t n : a.requests)
    EXPECT_TRUE(n < 4096 || (long double)n >= 2.0L * INT_MAX * INT_MAX) << n;
  EXPECT_THROW(TBitmap().SetSize(INT_MAX, INT_MAX), EOutOfMemory);
}

// Decodes bytes in a child process, whose peak resident memory is its own;
// the child must refuse them with a message naming `source`. The peak in KiB.
long PeakOfARefusedDecoding(const std::vector<std::uint8_t>& bytes, const std::string& source) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    try {
      DecodePicture(bytes, source);
    } catch (const EInvalidGraphic& e) {
      _exit(std::string(e.what()).rfind(source + ": ", 0) == 0 ? 0 : 2);
    } catch (...) {
      _exit(3);
    }
    _exit(4);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return -1;
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "2: a message without the source, 3: another error, 4: accepted";
  return usage.ru_maxrss;
}

// A PNG of a few dozen bytes whose text chunk announces more than a gigabyte
// is refused without that gigabyte being taken: libpng clears what it
// allocates, so taking it would show as resident memory.
TEST(MemoryCore, AChunkLongerThanItsFileIsNeverAllocated) {
  std::vector<std::uint8_t> bytes = EncodePng(Uniform(1, 1, clWhite));
  bytes.resize(8 + 25);  // the signature and the header chunk
  const std::uint32_t length = 1200000000;
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(std::uint8_t(length >> shift));
  for (const char c : std::string("tEXtTitle\0seed", 14)) bytes.push_back(std::uint8_t(c));
  const long peak = PeakOfARefusedDecoding(bytes, "announced.png");
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, 256 << 10) << "peak resident memory in KiB";
}

// A small progressive JPEG whose frame promises 16384 x 16384 pixels (a
// gigabyte of coefficients and 768 MB of pixels), padded with skipped
// segments to one bit a block, so that only the memory cap refuses it.
TEST(MemoryCore, AProgressiveJpegCantTakeMemoryOutOfProportionToItsSize) {
  JpegLayout progressive;
  progressive.progressive = true;
  std::vector<std::uint8_t> bytes =
      WithJpegSize(BuildJpeg(Uniform(16, 16, clWhite), progressive), 16384, 16384);
  std::vector<std::uint8_t> padding;
  for (int segment = 0; segment < 9; ++segment) {
    padding.insert(padding.end(), {0xFF, 0xEC, 0xFF, 0xFF});  // APP12, skipped by decoders
    padding.insert(padding.end(), 65533, 0);
  }
  bytes.insert(bytes.begin() + 2, padding.begin(), padding.end());
  const long peak = PeakOfARefusedDecoding(bytes, "promise.jpg");
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, 256 << 10) << "peak resident memory in KiB";
}

TEST(MemoryCore, ACommandThatCannotGetMemoryLeavesItsInputAndTheNextOneWorks) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "the address-space limit can't be set under AddressSanitizer";
  const TBitmap picture = Uniform(3000, 3000, RGB(200, 40, 40));  // 27 MB
  const TBitmap copy = [&] {
    TBitmap c;
    c.Assign(picture);
    return c;
  }();
  {
    AddressSpaceLimit limit(8 << 20);
    EXPECT_THROW(BinarizeCommand(picture), EOutOfMemory);
    EXPECT_THROW(EdgesCommand(picture), EOutOfMemory);
    EXPECT_THROW(LinesCommand(picture), EOutOfMemory);
  }
  EXPECT_EQ(picture, copy);
  EXPECT_EQ(BinarizeCommand(picture), Uniform(3000, 3000, clBlack));
}

// The same commands the window runs, with their failures, and then a leak
// check; in the plain build only the outcomes are checked.
TEST(MemoryCore, CommandSequenceWithFailuresLeaksNothing) {
  TScratchFolder dir("leaks");
  TBitmap lines = Uniform(400, 300, clWhite);
  for (int x = 0; x < 400; ++x) lines.SetPixel(x, 150 + x / 4, clBlack);
  SavePictureFile(lines, dir / "lines.bmp");
  for (const Malformed& m : bmpmalformed::MalformedBmpFiles()) {
    WriteBytes(dir / "bad.bmp", m.file);
    EXPECT_THROW(LoadPictureFile(dir / "bad.bmp"), EInvalidGraphic) << m.name;
  }
  EXPECT_THROW(LoadPictureFile(dir / "missing.bmp"), EFileError);
  const TBitmap tall = Uniform(1, 65536, clBlack);
  for (int round = 0; round < 5; ++round) {
    const TBitmap source = LoadPictureFile(dir / "lines.bmp");
    TBitmap shown = BinarizeCommand(source);
    shown = EdgesCommand(source);
    std::vector<THoughLine> drawn;
    shown = LinesCommand(shown, &drawn);
    EXPECT_EQ(drawn.size(), 10u);
    shown = LinesCommand(shown);
    EXPECT_THROW(LinesCommand(tall), EIntOverflow);  // a vote counter overflows mid-way
    SavePictureFile(shown, dir / "out.bmp");
    EXPECT_EQ(LoadPictureFile(dir / "out.bmp"), shown);
  }
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks (reported above)";
#endif
}

}  // namespace
