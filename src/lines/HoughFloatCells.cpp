// FloatBlocks: the single-precision cells of a tile's pixels, counted block
// by block; the cells eight at a time with AVX2 where the processor has it.
#include <immintrin.h>

#include <array>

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

// For each set of lanes (a mask of 8 bits), their indices in order, one a
// nibble from the lowest: the permutation that packs those lanes first.
constexpr std::array<std::uint32_t, 256> kPackLanes = [] {
  std::array<std::uint32_t, 256> t{};
  for (unsigned mask = 0; mask < 256; ++mask)
    for (unsigned lane = 0, k = 0; lane < 8; ++lane)
      if (mask & (1u << lane)) t[mask] |= lane << (4 * k++);
  return t;
}();

// A block's first pixel and its slot, packed in one word for the vector loop.
constexpr int kPositionBits = 13;  // positions 0..n, and n is at most a tile's pixels
static_assert((std::size_t(1) << kPositionBits) > std::size_t(kTileSide) * kTileSide);

// FloatCell eight pixels at a time, operation for operation (products and
// sums in the same order, no fused multiply-add; floor and the comparisons
// are exact), so the cells and near flags are the same. In the same pass the
// pixels whose cell differs from the one before start a block; their
// positions and slots are packed to the front of the vector and stored one
// after the other (no branch on how many there are), and each block then
// adds its length with one addition.
__attribute__((target("avx2,bmi"))) std::size_t FloatBlocksAvx2(
    const std::uint16_t* pixels, std::size_t n, float cosF, float sinF, float baseF, int cells,
    std::uint32_t* sums, std::uint32_t* cellOf, std::uint16_t* nearAt, std::uint64_t* additions) {
  const __m256 c = _mm256_set1_ps(cosF), s = _mm256_set1_ps(sinF), base = _mm256_set1_ps(baseF);
  const __m256 lowCut = _mm256_set1_ps(-1.75f);
  const __m256 highCut = _mm256_set1_ps(static_cast<float>(cells) + 1.75f);
  const __m256 m = _mm256_set1_ps(kFloatMargin), oneLessM = _mm256_set1_ps(1.0f - kFloatMargin);
  const __m256i low = _mm256_set1_epi32(kTileSide - 1);
  const __m256i lowest = _mm256_set1_epi32(kFloatLowestCell);
  const __m256i nibbles = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
  const __m256i seven = _mm256_set1_epi32(7);
  const __m256i eight = _mm256_set1_epi32(8);
  __m256i positions = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // Lane 7 of the last group's slots to lane 0, the others one lane up.
  const __m256i previousLane = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
  std::uint32_t* const starts = cellOf + n + kFloatGroup + 1;  // packed blocks, from here on
  std::size_t blocks = 0, nears = 0;
  __m256i lastSlots = _mm256_set1_epi32(int(kNoSlot));
  for (std::size_t j = 0; j < n; j += 8) {
    const __m256i p =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + j)));
    const __m256 dx = _mm256_cvtepi32_ps(_mm256_and_si256(p, low));
    const __m256 dy = _mm256_cvtepi32_ps(_mm256_srli_epi32(p, kTileShift));
    __m256 u = _mm256_add_ps(_mm256_mul_ps(dx, c), _mm256_add_ps(_mm256_mul_ps(dy, s), base));
    u = _mm256_min_ps(_mm256_max_ps(u, lowCut), highCut);
    const __m256 whole = _mm256_floor_ps(u);
    const __m256 f = _mm256_sub_ps(u, whole);
    const __m256i slots = _mm256_sub_epi32(_mm256_cvttps_epi32(whole), lowest);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cellOf + j), slots);
    unsigned near = unsigned(_mm256_movemask_ps(
        _mm256_or_ps(_mm256_cmp_ps(f, m, _CMP_LE_OQ), _mm256_cmp_ps(f, oneLessM, _CMP_GE_OQ))));
    for (; near != 0; near &= near - 1)
      nearAt[nears++] = std::uint16_t(j + unsigned(__builtin_ctz(near)));

    const __m256i before = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(slots, previousLane),
                                              _mm256_permutevar8x32_epi32(lastSlots, seven), 1);
    lastSlots = slots;
    const unsigned first =
        ~unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(slots, before)))) &
        0xFFu;
    const __m256i order = _mm256_and_si256(
        _mm256_srlv_epi32(_mm256_set1_epi32(int(kPackLanes[first])), nibbles), seven);
    const __m256i packed = _mm256_or_si256(_mm256_slli_epi32(slots, kPositionBits), positions);
    positions = _mm256_add_epi32(positions, eight);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(starts + blocks),
                        _mm256_permutevar8x32_epi32(packed, order));
    blocks += unsigned(__builtin_popcount(first));
  }
  // Lanes past n read the padding; what they found comes last, and goes.
  constexpr std::uint32_t kPosition = (1u << kPositionBits) - 1;
  while (nears > 0 && nearAt[nears - 1] >= n) --nears;
  while (blocks > 0 && (starts[blocks - 1] & kPosition) >= n) --blocks;
  starts[blocks] = std::uint32_t(n);  // where the last block ends
  for (std::size_t b = 0; b < blocks; ++b)
    sums[starts[b] >> kPositionBits] += (starts[b + 1] & kPosition) - (starts[b] & kPosition);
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
