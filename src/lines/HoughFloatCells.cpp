// FloatCells: the single-precision cells of a tile's pixels, eight at a time
// with AVX2 where the processor has it.
#include <immintrin.h>

#include "lines/HoughIndex.hpp"
#include "platform/Cpu.hpp"

namespace hough_detail {

std::size_t FloatCellsPlain(const std::uint16_t* pixels, std::size_t n, float cosF, float sinF,
                            float baseF, std::uint32_t* slots, std::uint16_t* nearAt) {
  std::size_t nears = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const FloatVote v = FloatCell(pixels[j] & (kTileSide - 1), pixels[j] >> kTileShift, cosF, sinF, baseF);
    slots[j] = std::uint32_t(v.cell - kFloatLowestCell);
    if (v.near) nearAt[nears++] = std::uint16_t(j);
  }
  return nears;
}

// FloatCell eight pixels at a time, operation for operation (products and
// sums in the same order, no fused multiply-add; floor and the comparisons
// are exact), so the cells and near flags are the same.
__attribute__((target("avx2"))) std::size_t FloatCellsAvx2(const std::uint16_t* pixels, std::size_t n,
                                                            float cosF, float sinF, float baseF,
                                                            std::uint32_t* slots, std::uint16_t* nearAt) {
  const __m256 c = _mm256_set1_ps(cosF), s = _mm256_set1_ps(sinF), base = _mm256_set1_ps(baseF);
  const __m256 lowCut = _mm256_set1_ps(-1.75f), highCut = _mm256_set1_ps(1001.75f);
  const __m256 m = _mm256_set1_ps(kFloatMargin), oneLessM = _mm256_set1_ps(1.0f - kFloatMargin);
  const __m256i low = _mm256_set1_epi32(kTileSide - 1), lowest = _mm256_set1_epi32(kFloatLowestCell);
  std::size_t nears = 0;
  for (std::size_t j = 0; j < n; j += kFloatGroup) {
    const __m256i p = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + j)));
    const __m256 dx = _mm256_cvtepi32_ps(_mm256_and_si256(p, low));
    const __m256 dy = _mm256_cvtepi32_ps(_mm256_srli_epi32(p, kTileShift));
    __m256 u = _mm256_add_ps(_mm256_mul_ps(dx, c), _mm256_add_ps(_mm256_mul_ps(dy, s), base));
    u = _mm256_min_ps(_mm256_max_ps(u, lowCut), highCut);
    const __m256 whole = _mm256_floor_ps(u);
    const __m256 f = _mm256_sub_ps(u, whole);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(slots + j), _mm256_sub_epi32(_mm256_cvttps_epi32(whole), lowest));
    unsigned near = unsigned(_mm256_movemask_ps(
        _mm256_or_ps(_mm256_cmp_ps(f, m, _CMP_LE_OQ), _mm256_cmp_ps(f, oneLessM, _CMP_GE_OQ))));
    if (n - j < kFloatGroup) near &= (1u << (n - j)) - 1;  // lanes past n read the padding
    for (; near != 0; near &= near - 1) nearAt[nears++] = std::uint16_t(j + unsigned(__builtin_ctz(near)));
  }
  return nears;
}

std::size_t FloatCells(const std::uint16_t* pixels, std::size_t n, float cosF, float sinF, float baseF,
                       std::uint32_t* slots, std::uint16_t* nearAt) {
  return CpuHasAvx2() ? FloatCellsAvx2(pixels, n, cosF, sinF, baseF, slots, nearAt)
              : FloatCellsPlain(pixels, n, cosF, sinF, baseF, slots, nearAt);
}

}  // namespace hough_detail
