#include "filters/Binarize.hpp"

#include <immintrin.h>

#include "bitmap/Checked.hpp"
#include "machine/Cpu.hpp"
#include "machine/Threads.hpp"

namespace {

void BinarizePixels(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::int32_t limit) {
  for (std::size_t i = 0; i < n; ++i, src += 3, dst += 3) {
    // All three source bytes are read before any target byte: in place works.
    const std::int32_t sum = 2 * src[2] + 4 * src[1] + src[0];
    const std::uint8_t v = sum > limit ? 255 : 0;
    dst[2] = v;
    dst[1] = v;
    dst[0] = v;
  }
}

// Eight pixels at a time with AVX2: each pixel's three bytes are spread into a
// 32-bit lane, weighted and summed by two multiply-add steps, compared, and
// the lane masks packed back to three bytes a pixel. A step reads 32 bytes
// but writes only its own 24, so the bytes beyond are still the source's when
// the next step reads them, in place too. Returns the pixels done; the caller
// finishes the rest, fewer than 11.
__attribute__((target("avx2"))) std::size_t BinarizePixelsAvx2(const std::uint8_t* src,
                                                               std::uint8_t* dst, std::size_t n,
                                                               std::int32_t limit) {
  // Lane 0 gets bytes 0..15 (pixels 0..3 and more), lane 1 bytes 12..27 (pixels 4..7).
  const __m256i toLanes = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                          1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  // Blue, green, red, nothing: B + 4G and 2R as 16-bit pairs, then their sum.
  const __m256i weights = _mm256_set1_epi32(0x00020401);
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i lim = _mm256_set1_epi32(limit);
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                        1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i joinLanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  std::size_t i = 0;
  for (; i + 11 <= n; i += 8) {
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 3 * i));
    const __m256i px = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(raw, toLanes), spread);
    const __m256i sum = _mm256_madd_epi16(_mm256_maddubs_epi16(px, weights), ones);
    const __m256i white = _mm256_cmpgt_epi32(sum, lim);
    const __m256i out = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(white, pack), joinLanes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * i), _mm256_castsi256_si128(out));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 3 * i + 16),
                     _mm256_extracti128_si256(out, 1));
  }
  return i;
}

void BinarizeRows(const TBitmap& Src, TBitmap& Dst, int from, int to, std::int32_t limit) {
  const std::size_t pixels = std::size_t(Src.Width());
  const bool avx2 = CpuHasAvx2();
  for (int y = from; y < to; ++y) {
    const std::uint8_t* src = Src.ScanLine(y).data();
    std::uint8_t* dst = Dst.ScanLine(y).data();
    const std::size_t done = avx2 ? BinarizePixelsAvx2(src, dst, pixels, limit) : 0;
    BinarizePixels(src + 3 * done, dst + 3 * done, pixels - done, limit);
  }
}

}  // namespace

void Binarize(const TBitmap& Src, TBitmap& Dst, std::int32_t Threshold) {
  Dst.SetWidth(Src.Width());
  Dst.SetHeight(Src.Height());
  if (Src.Width() == 0 || Src.Height() == 0) return;
  const std::int32_t limit = CheckedMul(7, Threshold);

  // Large pictures are limited by memory; more cores get more of it to this loop.
  ForRowBands(Src.Height(), std::int64_t(Src.Width()) * Src.Height(),
              [&](int first, int last) { BinarizeRows(Src, Dst, first, last, limit); });
}
