// FloatBlocks: the single-precision cells of a tile's pixels, counted block
// by block; the cells eight at a time with AVX2 where the processor has it.
#include <immintrin.h>

#include "lines/HoughIndex.hpp"
#include "platform/Cpu.hpp"

namespace hough_detail {

namespace {

// Past the last pixel's slot, so that the last pixel always ends a block.
constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

}  // namespace

std::size_t FloatBlocksPlain(const std::uint16_t* pixels, std::size_t n, float cosF, float sinF,
                             float baseF, int cells, std::uint32_t* sums, std::uint32_t* cellOf,
                             std::uint16_t* nearAt, std::uint64_t* additions) {
  std::size_t nears = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const FloatVote v =
        FloatCell(pixels[j] & (kTileSide - 1), pixels[j] >> kTileShift, cosF, sinF, baseF, cells);
    cellOf[j] = std::uint32_t(v.cell - kFloatLowestCell);
    if (v.near) nearAt[nears++] = std::uint16_t(j);
  }
  cellOf[n] = kNoSlot;
  std::size_t start = 0;
  for (std::size_t j = 0; j < n; ++j) {
    if (cellOf[j] == cellOf[j + 1]) continue;
    sums[cellOf[j]] += std::uint32_t(j + 1 - start);
    start = j + 1;
    ++*additions;
  }
  return nears;
}

// FloatCell eight pixels at a time, operation for operation (products and
// sums in the same order, no fused multiply-add; floor and the comparisons
// are exact), so the cells and near flags are the same. The ends of the
// blocks are then found eight at a time, and each block is one addition.
__attribute__((target("avx2,bmi"))) std::size_t FloatBlocksAvx2(
    const std::uint16_t* pixels, std::size_t n, float cosF, float sinF, float baseF, int cells,
    std::uint32_t* sums, std::uint32_t* cellOf, std::uint16_t* nearAt, std::uint64_t* additions) {
  const __m256 c = _mm256_set1_ps(cosF), s = _mm256_set1_ps(sinF), base = _mm256_set1_ps(baseF);
  const __m256 lowCut = _mm256_set1_ps(-1.75f);
  const __m256 highCut = _mm256_set1_ps(static_cast<float>(cells) + 1.75f);
  const __m256 m = _mm256_set1_ps(kFloatMargin), oneLessM = _mm256_set1_ps(1.0f - kFloatMargin);
  const __m256i low = _mm256_set1_epi32(kTileSide - 1);
  const __m256i lowest = _mm256_set1_epi32(kFloatLowestCell);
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
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cellOf + j),
                        _mm256_sub_epi32(_mm256_cvttps_epi32(whole), lowest));
    unsigned near = unsigned(_mm256_movemask_ps(
        _mm256_or_ps(_mm256_cmp_ps(f, m, _CMP_LE_OQ), _mm256_cmp_ps(f, oneLessM, _CMP_GE_OQ))));
    if (n - j < 8) near &= (1u << (n - j)) - 1;  // lanes past n read the padding
    for (; near != 0; near &= near - 1)
      nearAt[nears++] = std::uint16_t(j + unsigned(__builtin_ctz(near)));
  }
  cellOf[n] = kNoSlot;
  std::size_t start = 0;  // the first pixel of the open block
  std::uint64_t blocks = 0;
  for (std::size_t j = 0; j < n; j += 8) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cellOf + j));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cellOf + j + 1));
    unsigned ends =
        ~unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(here, next)))) & 0xFFu;
    if (n - j < 8) ends &= (1u << (n - j)) - 1;  // past n: the padding
    blocks += unsigned(__builtin_popcount(ends));
    for (; ends != 0; ends &= ends - 1) {
      const std::size_t last = j + unsigned(__builtin_ctz(ends));
      sums[cellOf[last]] += std::uint32_t(last + 1 - start);
      start = last + 1;
    }
  }
  *additions += blocks;
  return nears;
}

std::size_t FloatBlocks(const std::uint16_t* pixels, std::size_t n, float cosF, float sinF,
                        float baseF, int cells, std::uint32_t* sums, std::uint32_t* cellOf,
                        std::uint16_t* nearAt, std::uint64_t* additions) {
  if (CpuHasAvx2())
    return FloatBlocksAvx2(pixels, n, cosF, sinF, baseF, cells, sums, cellOf, nearAt, additions);
  return FloatBlocksPlain(pixels, n, cosF, sinF, baseF, cells, sums, cellOf, nearAt, additions);
}

}  // namespace hough_detail
