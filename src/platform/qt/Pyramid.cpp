#include "platform/qt/Pyramid.hpp"

#include <algorithm>
#include <cstdint>

#include <immintrin.h>

#include "platform/Cpu.hpp"
#include "platform/Errors.hpp"
#include "platform/Threads.hpp"

namespace {

// Bytes of clRed in a row: blue, green, red.
constexpr std::uint8_t kLineB = clRed >> 16, kLineG = (clRed >> 8) & 0xFF, kLineR = clRed & 0xFF;

inline bool IsLine(const std::uint8_t* p) {
  return p[0] == kLineB && p[1] == kLineG && p[2] == kLineR;
}

// Eight blocks at a time with SSSE3 (16 pixels of each row, 48 bytes): the
// two rows summed as 16-bit words, each word added to the one 3 places on
// (the same channel of the next pixel), rounded, and the words at the start of
// each pair packed back to 3 bytes a pixel. Pixels of the line colour are
// found from byte masks: a pixel's three bytes must all match. Returns the
// blocks done; the caller finishes the rest, fewer than 8.
__attribute__((target("avx2"))) int HalveBlocksSimd(const std::uint8_t* a, const std::uint8_t* b,
                                                    std::uint8_t* out, int pairs) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i two = _mm_set1_epi16(2);
  alignas(16) std::uint8_t line[3][16];
  for (int c = 0; c < 3; ++c)
    for (int j = 0; j < 16; ++j) {
      const int channel = (16 * c + j) % 3;
      line[c][j] = channel == 0 ? kLineB : channel == 1 ? kLineG : kLineR;
    }
  const __m128i line0 = _mm_load_si128(reinterpret_cast<const __m128i*>(line[0]));
  const __m128i line1 = _mm_load_si128(reinterpret_cast<const __m128i*>(line[1]));
  const __m128i line2 = _mm_load_si128(reinterpret_cast<const __m128i*>(line[2]));
  // Packed bytes 0..47 of the sums; output bytes 0..15 from chunks 0 and 1,
  // 16..23 from chunks 1 and 2 (-1: none).
  const __m128i from0 = _mm_setr_epi8(0, 1, 2, 6, 7, 8, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1);
  const __m128i from1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 3, 4, 8, 9, 10, 14);
  const __m128i from1b =
      _mm_setr_epi8(15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i from2 = _mm_setr_epi8(-1, 0, 4, 5, 6, 10, 11, 12, -1, -1, -1, -1, -1, -1, -1, -1);
  constexpr std::uint64_t kPixelStarts = 0x249249249249ull;  // bits 0, 3, ..., 45
  const auto lineMask = [&](__m128i x0, __m128i x1, __m128i x2) {
    const auto bits = [](__m128i x, __m128i want) {
      return std::uint64_t(std::uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, want))));
    };
    const std::uint64_t m = bits(x0, line0) | bits(x1, line1) << 16 | bits(x2, line2) << 32;
    return m & (m >> 1) & (m >> 2) & kPixelStarts;
  };
  int i = 0;
  for (; i + 8 <= pairs; i += 8, a += 48, b += 48, out += 24) {
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16));
    const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 32));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16));
    const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 32));
    __m128i v[7];
    v[0] = _mm_add_epi16(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(b0, zero));
    v[1] = _mm_add_epi16(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(b0, zero));
    v[2] = _mm_add_epi16(_mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(b1, zero));
    v[3] = _mm_add_epi16(_mm_unpackhi_epi8(a1, zero), _mm_unpackhi_epi8(b1, zero));
    v[4] = _mm_add_epi16(_mm_unpacklo_epi8(a2, zero), _mm_unpacklo_epi8(b2, zero));
    v[5] = _mm_add_epi16(_mm_unpackhi_epi8(a2, zero), _mm_unpackhi_epi8(b2, zero));
    v[6] = zero;
    __m128i h[6];
    for (int m = 0; m < 6; ++m)
      h[m] = _mm_srli_epi16(
          _mm_add_epi16(_mm_add_epi16(v[m], _mm_alignr_epi8(v[m + 1], v[m], 6)), two), 2);
    const __m128i p0 = _mm_packus_epi16(h[0], h[1]);
    const __m128i p1 = _mm_packus_epi16(h[2], h[3]);
    const __m128i p2 = _mm_packus_epi16(h[4], h[5]);
    const __m128i lo = _mm_or_si128(_mm_shuffle_epi8(p0, from0), _mm_shuffle_epi8(p1, from1));
    const __m128i hi = _mm_or_si128(_mm_shuffle_epi8(p1, from1b), _mm_shuffle_epi8(p2, from2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), lo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), hi);

    const std::uint64_t red = lineMask(a0, a1, a2) | lineMask(b0, b1, b2);
    if (red == 0) continue;
    for (int k = 0; k < 8; ++k)
      if (((red >> (6 * k)) | (red >> (6 * k + 3))) & 1)
        out[3 * k] = kLineB, out[3 * k + 1] = kLineG, out[3 * k + 2] = kLineR;
  }
  return i;
}

// One row of dst from rows a and b of src (the same row at an odd bottom edge).
void HalveRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, int srcW) {
  const int pairs = srcW / 2;
  int i = 0;
  if (CpuHasAvx2()) {
    i = HalveBlocksSimd(a, b, out, pairs);
    a += 6 * i, b += 6 * i, out += 3 * i;
  }
  for (; i < pairs; ++i, a += 6, b += 6, out += 3) {
    if (IsLine(a) | IsLine(a + 3) | IsLine(b) | IsLine(b + 3)) {
      out[0] = kLineB, out[1] = kLineG, out[2] = kLineR;
      continue;
    }
    for (int c = 0; c < 3; ++c) out[c] = std::uint8_t((a[c] + a[c + 3] + b[c] + b[c + 3] + 2) >> 2);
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
    HalveRow(src.ScanLine(y0).data(), src.ScanLine(y1).data(), dst.ScanLine(y).data(), src.Width());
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
