#include "platform/qt/Pyramid.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/Errors.hpp"
#include "platform/Threads.hpp"

namespace {

// Bytes of clRed in a row: blue, green, red.
constexpr std::uint8_t kLineB = clRed >> 16, kLineG = (clRed >> 8) & 0xFF, kLineR = clRed & 0xFF;

inline bool IsLine(const std::uint8_t* p) {
  return p[0] == kLineB && p[1] == kLineG && p[2] == kLineR;
}

// One row of dst from rows a and b of src (the same row at an odd bottom edge).
void HalveRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, int srcW) {
  const int pairs = srcW / 2;
  for (int i = 0; i < pairs; ++i, a += 6, b += 6, out += 3) {
    if (IsLine(a) | IsLine(a + 3) | IsLine(b) | IsLine(b + 3)) {
      out[0] = kLineB, out[1] = kLineG, out[2] = kLineR;
      continue;
    }
    for (int c = 0; c < 3; ++c)
      out[c] = std::uint8_t((a[c] + a[c + 3] + b[c] + b[c + 3] + 2) >> 2);
  }
  if (srcW % 2 == 1) {
    if (IsLine(a) | IsLine(b)) {
      out[0] = kLineB, out[1] = kLineG, out[2] = kLineR;
      return;
    }
    for (int c = 0; c < 3; ++c) out[c] = std::uint8_t((a[c] + b[c] + 1) >> 1);
  }
}

void HalveRows(const TBitmap& src, TBitmap& dst, int from, int to) {
  for (int y = from; y < to; ++y) {
    const int y0 = 2 * y, y1 = std::min(2 * y + 1, src.Height() - 1);
    HalveRow(src.ScanLine(y0).data(), src.ScanLine(y1).data(), dst.ScanLine(y).data(),
             src.Width());
  }
}

}  // namespace

void HalvePicture(const TBitmap& src, TBitmap& dst) {
  dst.SetSize((src.Width() + 1) / 2, (src.Height() + 1) / 2);
  const int H = dst.Height();
  if (dst.Width() == 0 || H == 0) return;
  // Reading the source is most of the cost; a second core nearly doubles what
  // reaches memory.
  const int bands =
      BandsFor(H >= 2 && std::int64_t(src.Width()) * src.Height() >= kPixelsForTwoBands);
  const int half = bands == 2 ? H / 2 : H;
  ForBands(bands, [&](int b) { HalveRows(src, dst, b == 0 ? 0 : half, b == 0 ? half : H); });
}

const TBitmap& TPyramid::Level(const TBitmap& picture, int k) {
  if (k < 1) throw ERangeError();
  if (levels_.empty()) {
    std::vector<TBitmap> made;
    do {
      made.emplace_back();
      HalvePicture(made.size() == 1 ? picture : made[made.size() - 2], made.back());
    } while (made.back().Width() > 1 || made.back().Height() > 1);
    levels_.swap(made);
  }
  return levels_[std::size_t(std::min<std::size_t>(std::size_t(k), levels_.size()) - 1)];
}
