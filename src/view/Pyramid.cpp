#include "view/Pyramid.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#include <immintrin.h>

#include "bitmap/Errors.hpp"
#include "machine/Cpu.hpp"
#include "machine/Threads.hpp"

namespace {

// Bytes of clRed in a row: blue, green, red.
constexpr std::uint8_t kLineB = clRed >> 16, kLineG = (clRed >> 8) & 0xFF, kLineR = clRed & 0xFF;

inline bool IsLine(const std::uint8_t* p) {
  return p[0] == kLineB && p[1] == kLineG && p[2] == kLineR;
}

// 16 bytes at p in the low half, 16 bytes at p + 48 in the high half.
__attribute__((target("avx2"))) inline __m256i LoadTwo(const std::uint8_t* p) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), 1);
}

__attribute__((target("avx2"))) inline __m256i BothHalves(__m128i x) {
  return _mm256_broadcastsi128_si256(x);
}

// The line pixels among each half's 16 pixels (48 bytes in x0, x1, x2): bit
// 3p of m[half] for pixel p.
__attribute__((target("avx2"))) inline void LineMasks(__m256i x0, __m256i x1, __m256i x2,
                                                      __m256i line0, __m256i line1, __m256i line2,
                                                      std::uint64_t* m) {
  constexpr std::uint64_t kPixelStarts = 0x249249249249ull;  // bits 0, 3, ..., 45
  const std::uint32_t b0 = std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x0, line0)));
  const std::uint32_t b1 = std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x1, line1)));
  const std::uint32_t b2 = std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x2, line2)));
  for (int h = 0; h < 2; ++h) {
    const std::uint64_t k = std::uint64_t((b0 >> (16 * h)) & 0xFFFF) |
                            std::uint64_t((b1 >> (16 * h)) & 0xFFFF) << 16 |
                            std::uint64_t((b2 >> (16 * h)) & 0xFFFF) << 32;
    m[h] |= k & (k >> 1) & (k >> 2) & kPixelStarts;
  }
}

// Sixteen blocks at a time, as two runs of eight, one in each 128-bit half of
// the registers (every operation used works on the halves apart): the two
// rows summed as 16-bit words, each word added to the one 3 places on (the
// same channel of the next pixel), rounded, and the words at the start of
// each pair packed back to 3 bytes a pixel. Pixels of the line colour are
// found from byte masks: a pixel's three bytes must all match. Returns the
// blocks done; the caller finishes the rest, fewer than 16.
__attribute__((target("avx2"))) int HalveBlocksAvx2(const std::uint8_t* a, const std::uint8_t* b,
                                                    std::uint8_t* out, int pairs) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i two = _mm256_set1_epi16(2);
  alignas(16) std::uint8_t line[3][16];
  for (int c = 0; c < 3; ++c)
    for (int j = 0; j < 16; ++j) {
      const int channel = (16 * c + j) % 3;
      line[c][j] = channel == 0 ? kLineB : channel == 1 ? kLineG : kLineR;
    }
  const __m256i line0 = BothHalves(_mm_load_si128(reinterpret_cast<const __m128i*>(line[0])));
  const __m256i line1 = BothHalves(_mm_load_si128(reinterpret_cast<const __m128i*>(line[1])));
  const __m256i line2 = BothHalves(_mm_load_si128(reinterpret_cast<const __m128i*>(line[2])));
  const __m256i from0 =
      BothHalves(_mm_setr_epi8(0, 1, 2, 6, 7, 8, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1));
  const __m256i from1 =
      BothHalves(_mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 3, 4, 8, 9, 10, 14));
  const __m256i from1b =
      BothHalves(_mm_setr_epi8(15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  const __m256i from2 =
      BothHalves(_mm_setr_epi8(-1, 0, 4, 5, 6, 10, 11, 12, -1, -1, -1, -1, -1, -1, -1, -1));
  int i = 0;
  for (; i + 16 <= pairs; i += 16, a += 96, b += 96, out += 48) {
    const __m256i a0 = LoadTwo(a), a1 = LoadTwo(a + 16), a2 = LoadTwo(a + 32);
    const __m256i b0 = LoadTwo(b), b1 = LoadTwo(b + 16), b2 = LoadTwo(b + 32);
    __m256i v[7];
    v[0] = _mm256_add_epi16(_mm256_unpacklo_epi8(a0, zero), _mm256_unpacklo_epi8(b0, zero));
    v[1] = _mm256_add_epi16(_mm256_unpackhi_epi8(a0, zero), _mm256_unpackhi_epi8(b0, zero));
    v[2] = _mm256_add_epi16(_mm256_unpacklo_epi8(a1, zero), _mm256_unpacklo_epi8(b1, zero));
    v[3] = _mm256_add_epi16(_mm256_unpackhi_epi8(a1, zero), _mm256_unpackhi_epi8(b1, zero));
    v[4] = _mm256_add_epi16(_mm256_unpacklo_epi8(a2, zero), _mm256_unpacklo_epi8(b2, zero));
    v[5] = _mm256_add_epi16(_mm256_unpackhi_epi8(a2, zero), _mm256_unpackhi_epi8(b2, zero));
    v[6] = zero;
    __m256i h[6];
    for (int m = 0; m < 6; ++m)
      h[m] = _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_add_epi16(v[m], _mm256_alignr_epi8(v[m + 1], v[m], 6)), two), 2);
    const __m256i p0 = _mm256_packus_epi16(h[0], h[1]);
    const __m256i p1 = _mm256_packus_epi16(h[2], h[3]);
    const __m256i p2 = _mm256_packus_epi16(h[4], h[5]);
    const __m256i lo =
        _mm256_or_si256(_mm256_shuffle_epi8(p0, from0), _mm256_shuffle_epi8(p1, from1));
    const __m256i hi =
        _mm256_or_si256(_mm256_shuffle_epi8(p1, from1b), _mm256_shuffle_epi8(p2, from2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(lo, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 40), _mm256_extracti128_si256(hi, 1));

    std::uint64_t red[2] = {0, 0};
    LineMasks(a0, a1, a2, line0, line1, line2, red);
    LineMasks(b0, b1, b2, line0, line1, line2, red);
    if ((red[0] | red[1]) == 0) continue;
    for (int k = 0; k < 16; ++k) {
      const std::uint64_t r = red[k / 8];
      const int at = 6 * (k % 8);
      if (((r >> at) | (r >> (at + 3))) & 1)
        out[3 * k] = kLineB, out[3 * k + 1] = kLineG, out[3 * k + 2] = kLineR;
    }
  }
  return i;
}

// One row of dst from rows a and b of src (the same row at an odd bottom edge).
void HalveRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, int srcW) {
  const int pairs = srcW / 2;
  int i = CpuHasAvx2() ? HalveBlocksAvx2(a, b, out, pairs) : 0;
  a += 6 * i, b += 6 * i, out += 3 * i;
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

// One row of dst from rows a and b of src by HalveDarkest's rule; a block at
// an odd right edge is its one column.
void DarkestRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, int srcW) {
  for (int x = 0; x < srcW; x += 2, a += 6, b += 6, out += 3) {
    const int n = std::min(2, srcW - x);
    bool line = false;
    std::uint8_t darkest[3] = {255, 255, 255};
    for (const std::uint8_t* row : {a, b})
      for (int i = 0; i < n; ++i) {
        const std::uint8_t* p = row + 3 * i;
        line = line || IsLine(p);
        for (int c = 0; c < 3; ++c) darkest[c] = std::min(darkest[c], p[c]);
      }
    if (line) {
      out[0] = kLineB, out[1] = kLineG, out[2] = kLineR;
    } else {
      out[0] = darkest[0], out[1] = darkest[1], out[2] = darkest[2];
    }
  }
}

}  // namespace

bool IsTwoLevel(const TBitmap& picture) {
  for (int y = 0; y < picture.Height(); ++y) {
    const std::span<const std::uint8_t> row = picture.ScanLine(y);
    for (std::size_t i = 0; i < row.size(); i += 3) {
      const std::uint8_t* p = row.data() + i;
      const bool grey = p[0] == p[1] && p[1] == p[2] && (p[0] == 0 || p[0] == 255);
      if (!grey && !IsLine(p)) return false;
    }
  }
  return true;
}

void HalveDarkest(const TBitmap& src, TBitmap& dst) {
  dst.SetSize((src.Width() + 1) / 2, (src.Height() + 1) / 2);
  const int H = dst.Height();
  if (dst.Width() == 0 || H == 0) return;
  ForRowBands(H, std::int64_t(src.Width()) * src.Height(), [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const int y0 = 2 * y, y1 = std::min(2 * y + 1, src.Height() - 1);
      DarkestRow(src.ScanLine(y0).data(), src.ScanLine(y1).data(), dst.ScanLine(y).data(),
                 src.Width());
    }
  });
}

void HalvePicture(const TBitmap& src, TBitmap& dst) {
  dst.SetSize((src.Width() + 1) / 2, (src.Height() + 1) / 2);
  const int H = dst.Height();
  if (dst.Width() == 0 || H == 0) return;
  // Reading the source is most of the cost; more cores get more of it here.
  ForRowBands(H, std::int64_t(src.Width()) * src.Height(),
              [&](int first, int last) { HalveRows(src, dst, first, last); });
}

const TBitmap& TPyramid::Level(const TBitmap& picture, int k) {
  if (k < 1) throw ERangeError();
  if (levels_.empty()) {
    // Its levels are two-level too, and so take the same rule.
    const auto halve = IsTwoLevel(picture) ? &HalveDarkest : &HalvePicture;
    std::vector<TBitmap> made;
    do {
      made.emplace_back();
      halve(made.size() == 1 ? picture : made[made.size() - 2], made.back());
    } while (made.back().Width() > 1 || made.back().Height() > 1);
    levels_.swap(made);
  }
  return levels_[std::size_t(std::min<std::size_t>(std::size_t(k), levels_.size()) - 1)];
}
