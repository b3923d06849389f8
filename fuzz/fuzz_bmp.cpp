// libFuzzer target for the BMP reader. Every input must end either in a
// picture that keeps the header's promises or in EInvalidGraphic naming the
// source; any other exception, a sanitizer report or a broken promise is a
// crash.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bitmap/Errors.hpp"
#include "formats/BmpFile.hpp"

namespace {

std::uint32_t U16(const std::uint8_t* p) { return std::uint32_t(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

// What the headers say, read here independently of the reader. Only used for
// files the reader accepted, so the fields are known to be present.
struct Promise {
  std::uint32_t offBits = 0, headerSize = 0, bits = 0, compression = 0, clrUsed = 0;
  std::int64_t width = 0, height = 0;
};

Promise ReadPromise(std::span<const std::uint8_t> b) {
  Promise p;
  p.offBits = U32(&b[10]);
  p.headerSize = U32(&b[14]);
  const std::uint8_t* h = &b[14];
  if (p.headerSize == 12) {
    p.width = U16(h + 4);
    p.height = U16(h + 6);
    p.bits = U16(h + 10);
  } else {
    p.width = std::int32_t(U32(h + 4));
    p.height = std::int32_t(U32(h + 8));
    p.bits = U16(h + 14);
    p.compression = U32(h + 16);
    p.clrUsed = U32(h + 32);
  }
  return p;
}

// RLE data as short as four bytes may legally describe a picture at the
// reader's 2^28-pixel limit, which it must allocate and fill: correct, but it
// spends the fuzzer's time on memset. Such inputs are looked at only up to
// this size; the limit itself is covered by the reader's tests.
constexpr std::int64_t kMaxRlePixels = std::int64_t(1) << 18;

bool IsLargeRle(std::span<const std::uint8_t> b) {
  if (b.size() < 14 + 40 || U32(&b[14]) == 12) return false;
  const std::uint32_t compression = U32(&b[30]);
  if (compression != 1 && compression != 2) return false;
  const std::int64_t w = std::int32_t(U32(&b[18])), h = std::int32_t(U32(&b[22]));
  return w > 0 && h > 0 && w * h > kMaxRlePixels;
}

void CheckPicture(std::span<const std::uint8_t> b, const TBitmap& pic) {
  const Promise p = ReadPromise(b);
  if (pic.Width() != p.width) Broken("width differs from the header");
  if (pic.Height() != (p.height < 0 ? -p.height : p.height))
    Broken("height differs from the header");
  const int w = pic.Width(), h = pic.Height();
  if (p.bits <= 8) {
    // Every pixel, skipped RLE pixels included (they take entry 0), is an
    // entry of the colour table.
    const std::uint32_t entries = p.clrUsed != 0 ? p.clrUsed : 1u << p.bits;
    const std::size_t entryBytes = p.headerSize == 12 ? 3 : 4;
    std::vector<std::uint32_t> table;
    for (std::uint32_t i = 0; i < entries; ++i) {
      const std::uint8_t* e = &b[14 + p.headerSize + i * entryBytes];
      table.push_back(std::uint32_t(e[0] | e[1] << 8 | e[2] << 16));
    }
    std::sort(table.begin(), table.end());
    std::uint32_t last = table.front();  // runs of one colour are common: look up only changes
    for (int y = 0; y < h; ++y) {
      const auto row = pic.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* px = &row[std::size_t(x) * 3];
        const std::uint32_t c = std::uint32_t(px[0] | px[1] << 8 | px[2] << 16);
        if (c != last && !std::binary_search(table.begin(), table.end(), c))
          Broken("a pixel that is not in the colour table");
        last = c;
      }
    }
  } else if (p.bits == 24) {
    // Rows are copied byte for byte from the file.
    const std::size_t stride = (std::size_t(w) * 3 + 3) & ~std::size_t(3);
    for (int y = 0; y < h; ++y) {
      const int fileRow = p.height < 0 ? y : h - 1 - y;
      const std::uint8_t* src = &b[p.offBits + std::size_t(fileRow) * stride];
      if (std::memcmp(pic.ScanLine(y).data(), src, std::size_t(w) * 3) != 0)
        Broken("a 24-bit row that differs from the file");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (IsLargeRle(bytes)) return -1;  // -1: not worth keeping in the corpus
  TBitmap picture;
  try {
    picture = DecodeBmp(bytes, "fuzz");
  } catch (const EInvalidGraphic& e) {
    if (std::strncmp(e.what(), "fuzz: ", 6) != 0 || std::strlen(e.what()) <= 6)
      Broken("a message that doesn't name the source and a reason");
    return 0;
  }
  CheckPicture(bytes, picture);
  return 0;
}
