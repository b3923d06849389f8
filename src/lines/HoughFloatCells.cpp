// FloatCells: the single-precision cells of a tile's pixels, eight at a time
// with AVX2 and sixteen with AVX-512 where the processor has them.
#include <immintrin.h>

#include "lines/HoughIndex.hpp"
#include "machine/Cpu.hpp"

namespace hough_detail {

std::size_t FloatCellsPlain(const std::uint16_t* pixels, std::size_t n, float cosF, float sinF,
                            const FloatBase& b, std::uint32_t stride, std::uint32_t* slots,
                            std::uint16_t* nearAt) {
  std::size_t nears = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const FloatVote v =
        FloatCell(pixels[j] & (kTileSide - 1), pixels[j] >> kTileShift, cosF, sinF, b);
    slots[j] = std::uint32_t((j % kFloatLanes) * stride + std::size_t(v.cell - kFloatLowestCell));
    if (v.near) nearAt[nears++] = std::uint16_t(j);
  }
  return nears;
}

// FloatCell eight pixels at a time, operation for operation (products and
// sums in the same order, no fused multiply-add; floor and the comparisons
// are exact), so the cells and near flags are the same.
__attribute__((target("avx2"))) std::size_t FloatCellsAvx2(const std::uint16_t* pixels,
                                                           std::size_t n, float cosF, float sinF,
                                                           const FloatBase& b, std::uint32_t stride,
                                                           std::uint32_t* slots,
                                                           std::uint16_t* nearAt) {
  const __m256 c = _mm256_set1_ps(cosF), s = _mm256_set1_ps(sinF);
  const __m256 base = _mm256_set1_ps(b.fraction);
  const __m256 lowCut = _mm256_set1_ps(b.lowCut), highCut = _mm256_set1_ps(b.highCut);
  const __m256 m = _mm256_set1_ps(kFloatMargin), oneLessM = _mm256_set1_ps(1.0f - kFloatMargin);
  const __m256i low = _mm256_set1_epi32(kTileSide - 1);
  // Each lane's offset, plus the tile's whole part, less the lowest cell.
  const __m256i laneBase = _mm256_add_epi32(
      _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(int(stride))),
      _mm256_set1_epi32(b.whole - kFloatLowestCell));
  std::size_t nears = 0;
  for (std::size_t j = 0; j < n; j += 8) {
    const __m256i p =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + j)));
    const __m256 dx = _mm256_cvtepi32_ps(_mm256_and_si256(p, low));
    const __m256 dy = _mm256_cvtepi32_ps(_mm256_srli_epi32(p, kTileShift));
    __m256 u = _mm256_add_ps(_mm256_mul_ps(dx, c), _mm256_add_ps(_mm256_mul_ps(dy, s), base));
    u = _mm256_min_ps(_mm256_max_ps(u, lowCut), highCut);
    const __m256 whole = _mm256_floor_ps(u);
    const __m256 f = _mm256_sub_ps(u, whole);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(slots + j),
                        _mm256_add_epi32(_mm256_cvttps_epi32(whole), laneBase));
    unsigned near = unsigned(_mm256_movemask_ps(
        _mm256_or_ps(_mm256_cmp_ps(f, m, _CMP_LE_OQ), _mm256_cmp_ps(f, oneLessM, _CMP_GE_OQ))));
    if (n - j < 8) near &= (1u << (n - j)) - 1;  // lanes past n read the padding
    for (; near != 0; near &= near - 1)
      nearAt[nears++] = std::uint16_t(j + unsigned(__builtin_ctz(near)));
  }
  return nears;
}

// The AVX2 loop sixteen at a time; the lanes' pattern repeats every eight.
// GCC 12 warns of its own intrinsics' undefined placeholder vectors here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) std::size_t FloatCellsAvx512(
    const std::uint16_t* pixels, std::size_t n, float cosF, float sinF, const FloatBase& b,
    std::uint32_t stride, std::uint32_t* slots, std::uint16_t* nearAt) {
  const __m512 c = _mm512_set1_ps(cosF), s = _mm512_set1_ps(sinF);
  const __m512 base = _mm512_set1_ps(b.fraction);
  const __m512 lowCut = _mm512_set1_ps(b.lowCut), highCut = _mm512_set1_ps(b.highCut);
  const __m512 m = _mm512_set1_ps(kFloatMargin), oneLessM = _mm512_set1_ps(1.0f - kFloatMargin);
  const __m512i low = _mm512_set1_epi32(kTileSide - 1);
  const __m512i laneBase = _mm512_add_epi32(
      _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7),
                         _mm512_set1_epi32(int(stride))),
      _mm512_set1_epi32(b.whole - kFloatLowestCell));
  std::size_t nears = 0;
  for (std::size_t j = 0; j < n; j += 16) {
    const __m512i p =
        _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + j)));
    const __m512 dx = _mm512_cvtepi32_ps(_mm512_and_si512(p, low));
    const __m512 dy = _mm512_cvtepi32_ps(_mm512_srli_epi32(p, kTileShift));
    __m512 u = _mm512_add_ps(_mm512_mul_ps(dx, c), _mm512_add_ps(_mm512_mul_ps(dy, s), base));
    u = _mm512_min_ps(_mm512_max_ps(u, lowCut), highCut);
    const __m512 whole = _mm512_roundscale_ps(u, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512 f = _mm512_sub_ps(u, whole);
    _mm512_storeu_si512(slots + j, _mm512_add_epi32(_mm512_cvttps_epi32(whole), laneBase));
    unsigned near =
        _mm512_cmp_ps_mask(f, m, _CMP_LE_OQ) | _mm512_cmp_ps_mask(f, oneLessM, _CMP_GE_OQ);
    if (n - j < 16) near &= (1u << (n - j)) - 1;  // lanes past n read the padding
    for (; near != 0; near &= near - 1)
      nearAt[nears++] = std::uint16_t(j + unsigned(__builtin_ctz(near)));
  }
  return nears;
}
#pragma GCC diagnostic pop

}  // namespace hough_detail
