#include "filters/DetectEdges.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "bitmap/Checked.hpp"
#include "bitmap/Errors.hpp"
#include "machine/Cpu.hpp"
#include "machine/Threads.hpp"

namespace {

struct CheckedOps {
  static std::int32_t Mul(std::int32_t a, std::int32_t b) { return CheckedMul(a, b); }
  static std::int32_t Add(std::int32_t a, std::int32_t b) { return CheckedAdd(a, b); }
  static std::int32_t Abs(std::int32_t a) { return CheckedAbs(a); }
};

// Only for kernels that pass CannotOverflow: there it gives exactly what
// CheckedOps gives.
struct PlainOps {
  static std::int32_t Mul(std::int32_t a, std::int32_t b) { return a * b; }
  static std::int32_t Add(std::int32_t a, std::int32_t b) { return a + b; }
  static std::int32_t Abs(std::int32_t a) { return a < 0 ? -a : a; }
};

// Every product, and every partial sum of an accumulator, is at most
// 255 * sum|K| in magnitude, and a strength at most three times that; when
// that fits in 32 bits no checked operation could ever raise.
bool CannotOverflow(const TKernel3x3& K) {
  std::int64_t weight = 0;
  for (const auto& row : K)
    for (const std::int32_t k : row) weight += std::llabs(k);
  return 3 * 255 * weight <= INT32_MAX;
}

// The first pass: reads only Src, writes only the interior cells of the map.
// The order of the additions is part of the result, since it decides whether
// and where a sum leaves 32 bits.
template <typename Ops>
void ComputeStrengths(const TBitmap& Src, const TKernel3x3& K, TWordMatrix& map) {
  const int W = Src.Width();
  const int H = Src.Height();
  for (int y = 1; y <= H - 2; ++y) {
    const std::span<const std::uint8_t> rows[3] = {Src.ScanLine(y - 1), Src.ScanLine(y),
                                                   Src.ScanLine(y + 1)};
    for (int x = 1; x <= W - 2; ++x) {
      std::int32_t dr = 0, dg = 0, db = 0;  // direct
      std::int32_t tr = 0, tg = 0, tb = 0;  // transposed
      for (int i = 0; i < 3; ++i) {         // column offset
        const std::size_t c = 3 * std::size_t(x - 1 + i);
        for (int j = 0; j < 3; ++j) {  // row offset
          const std::span<const std::uint8_t> row = rows[j];
          const std::int32_t r = row[c + 2], g = row[c + 1], b = row[c];
          const std::int32_t direct = K[j][i];
          const std::int32_t transposed = K[i][j];
          dr = Ops::Add(dr, Ops::Mul(r, direct));
          dg = Ops::Add(dg, Ops::Mul(g, direct));
          db = Ops::Add(db, Ops::Mul(b, direct));
          tr = Ops::Add(tr, Ops::Mul(r, transposed));
          tg = Ops::Add(tg, Ops::Mul(g, transposed));
          tb = Ops::Add(tb, Ops::Mul(b, transposed));
        }
      }
      const std::int32_t D = Ops::Add(Ops::Add(Ops::Abs(dr), Ops::Abs(dg)), Ops::Abs(db));
      const std::int32_t T = Ops::Add(Ops::Add(Ops::Abs(tr), Ops::Abs(tg)), Ops::Abs(tb));
      map.Set(y, x, T > D ? T : D);  // ERangeError above 65535, never cut
    }
  }
}

// --- EdgeKernel ---------------------------------------------------------------
//
// With EdgeKernel the direct response of a channel is the sum of three
// vertical differences (row above minus row below) at columns x - 1, x, x + 1,
// and the transposed response the difference of two vertical three-row sums
// (column x - 1 minus column x + 1). Every value stays within 16 bits (a
// strength is at most 3 * 765 = 2295) and nothing can overflow, so this gives
// exactly what ComputeStrengths<PlainOps> gives. The rows are first split into
// one plane per channel, so that the arithmetic runs over neighbouring bytes
// and the compiler can vectorize it.

// Calls step(i) for every i in [begin, n): in fixed blocks first, since at -O2
// the compiler vectorizes only loops whose count it knows, then the rest. The
// steps must be independent (no step reads what another writes): the pointers
// a lambda captures lose their __restrict, so ivdep says it instead.
// Large blocks keep the cost of starting and finishing a vector loop (a
// reduction, say) small, small ones leave few steps for the plain loop.
template <std::size_t kBlock, typename Step>
inline std::size_t Blocks(std::size_t i, std::size_t n, Step& step) {
  for (; i + kBlock <= n; i += kBlock)
#pragma GCC ivdep
    for (std::size_t j = i; j < i + kBlock; ++j) step(j);
  return i;
}

template <typename Step>
inline void InBlocks(std::size_t begin, std::size_t n, Step step) {
  std::size_t i = Blocks<256>(begin, n, step);
  i = Blocks<16>(i, n, step);
  for (; i < n; ++i) step(i);
}

// One source row as three planes of W bytes: blue, green, red.
struct Planes {
  std::vector<std::uint8_t> bytes;
  std::size_t w = 0;
  explicit Planes(std::size_t width) : w(width) { ResizeOrThrow(bytes, 3 * width); }
  const std::uint8_t* Channel(std::size_t c) const { return bytes.data() + c * w; }
};

// SplitChannels and ThresholdRow are plain loops the compiler vectorizes, so
// their AVX2 loop is the same body built for AVX2. As every routine here,
// each takes the AVX2 loop when CpuHasAvx2() and the plain one for what it
// leaves (here nothing). Their arrays must not overlap.
[[gnu::always_inline]] inline void SplitChannelsFrom(std::size_t from,
                                                     const std::uint8_t* __restrict row,
                                                     std::uint8_t* __restrict planes,
                                                     std::size_t w) {
  std::uint8_t* __restrict blue = planes;
  std::uint8_t* __restrict green = planes + w;
  std::uint8_t* __restrict red = planes + 2 * w;
  InBlocks(from, w, [&](std::size_t x) {
    blue[x] = row[3 * x];
    green[x] = row[3 * x + 1];
    red[x] = row[3 * x + 2];
  });
}

__attribute__((target("avx2"))) std::size_t SplitChannelsAvx2(const std::uint8_t* __restrict row,
                                                              std::uint8_t* __restrict planes,
                                                              std::size_t w) {
  SplitChannelsFrom(0, row, planes, w);
  return w;
}

void SplitChannels(const std::uint8_t* __restrict row, std::uint8_t* __restrict planes,
                   std::size_t w) {
  const std::size_t done = CpuHasAvx2() ? SplitChannelsAvx2(row, planes, w) : 0;
  SplitChannelsFrom(done, row, planes, w);
}

std::int16_t Abs16(std::int16_t v) { return v < 0 ? std::int16_t(-v) : v; }

// Adds one channel's absolute responses at x to direct and transposed; a, b
// and c are the channel's planes of the rows above, at and below.
inline void AddResponses(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
                         std::size_t x, std::int16_t& direct, std::int16_t& transposed) {
  const int d = a[x - 1] - c[x - 1] + a[x] - c[x] + a[x + 1] - c[x + 1];
  const int t = a[x - 1] + b[x - 1] + c[x - 1] - a[x + 1] - b[x + 1] - c[x + 1];
  direct = std::int16_t(direct + Abs16(std::int16_t(d)));
  transposed = std::int16_t(transposed + Abs16(std::int16_t(t)));
}

// The strength at x from the planes of the rows above, at and below it.
std::int16_t StrengthAt(const Planes& above, const Planes& at, const Planes& below, std::size_t x) {
  std::int16_t direct = 0, transposed = 0;
  for (std::size_t ch = 0; ch < 3; ++ch)
    AddResponses(above.Channel(ch), at.Channel(ch), below.Channel(ch), x, direct, transposed);
  return transposed > direct ? transposed : direct;
}

__attribute__((target("avx2"))) inline __m256i Widen(const std::uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// StrengthAt for 16 pixels at a time with AVX2, from x = 1 on; returns where
// it stopped, fewer than 16 pixels before w - 1. *best becomes the largest
// strength written.
__attribute__((target("avx2"))) std::size_t StrengthsAvx2(const Planes& above, const Planes& at,
                                                          const Planes& below, std::int16_t* out,
                                                          std::size_t w, std::int16_t* best) {
  __m256i largest = _mm256_setzero_si256();
  std::size_t x = 1;
  for (; x + 16 <= w - 1; x += 16) {
    __m256i direct = _mm256_setzero_si256(), transposed = _mm256_setzero_si256();
    for (std::size_t ch = 0; ch < 3; ++ch) {
      const std::uint8_t* a = above.Channel(ch) + x;
      const std::uint8_t* b = at.Channel(ch) + x;
      const std::uint8_t* c = below.Channel(ch) + x;
      const __m256i d =
          _mm256_add_epi16(_mm256_add_epi16(_mm256_sub_epi16(Widen(a - 1), Widen(c - 1)),
                                            _mm256_sub_epi16(Widen(a), Widen(c))),
                           _mm256_sub_epi16(Widen(a + 1), Widen(c + 1)));
      const __m256i left =
          _mm256_add_epi16(_mm256_add_epi16(Widen(a - 1), Widen(b - 1)), Widen(c - 1));
      const __m256i right =
          _mm256_add_epi16(_mm256_add_epi16(Widen(a + 1), Widen(b + 1)), Widen(c + 1));
      direct = _mm256_add_epi16(direct, _mm256_abs_epi16(d));
      transposed = _mm256_add_epi16(transposed, _mm256_abs_epi16(_mm256_sub_epi16(left, right)));
    }
    const __m256i s = _mm256_max_epi16(direct, transposed);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), s);
    largest = _mm256_max_epi16(largest, s);
  }
  alignas(32) std::int16_t lanes[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), largest);
  *best = *std::max_element(lanes, lanes + 16);
  return x;
}

// The strengths of the interior pixels 1..w-2 of a row into out, from the
// planes of the rows above, at and below it; pixels 0 and w-1 get 0. Returns
// the largest.
std::int16_t StrengthRow(const Planes& above, const Planes& at, const Planes& below,
                         std::int16_t* out, std::size_t w) {
  std::int16_t best = 0;
  std::size_t x = CpuHasAvx2() ? StrengthsAvx2(above, at, below, out, w, &best) : 1;
  for (; x < w - 1; ++x) {
    out[x] = StrengthAt(above, at, below, x);
    best = out[x] > best ? out[x] : best;
  }
  out[0] = out[w - 1] = 0;
  return best;
}

// Black where the strength exceeds cut, white elsewhere.
[[gnu::always_inline]] inline void ThresholdRowFrom(std::size_t from,
                                                    const std::int16_t* __restrict strengths,
                                                    std::uint8_t* __restrict dst, std::size_t w,
                                                    std::int16_t cut) {
  InBlocks(from, w, [&](std::size_t x) {
    const std::uint8_t v = strengths[x] > cut ? 0 : 255;
    dst[3 * x] = v;
    dst[3 * x + 1] = v;
    dst[3 * x + 2] = v;
  });
}

__attribute__((target("avx2"))) std::size_t ThresholdRowAvx2(
    const std::int16_t* __restrict strengths, std::uint8_t* __restrict dst, std::size_t w,
    std::int16_t cut) {
  ThresholdRowFrom(0, strengths, dst, w, cut);
  return w;
}

void ThresholdRow(const std::int16_t* __restrict strengths, std::uint8_t* __restrict dst,
                  std::size_t w, std::int16_t cut) {
  const std::size_t done = CpuHasAvx2() ? ThresholdRowAvx2(strengths, dst, w, cut) : 0;
  ThresholdRowFrom(done, strengths, dst, w, cut);
}

// What one thread works in, allocated before it starts, so nothing inside it
// can throw: the planes of three consecutive rows, of the row below its last
// one, and a row of strengths.
struct PrewittBuffers {
  Planes rows[3], last;
  std::vector<std::int16_t> strengths;
  explicit PrewittBuffers(std::size_t w) : rows{Planes(w), Planes(w), Planes(w)}, last(w) {
    ResizeOrThrow(strengths, w);
  }
};

// Rows from..to-1 of the picture, all interior, as one thread computes them.
// The strengths aren't kept: a first run finds the largest and a second one
// computes them again and writes the black and white row, which costs less
// than storing them (a 12-megapixel picture's map is 24 MB to fault in, write
// and read back).
//
// In place, a row may be written only when no row still to be computed needs
// it. Within a band that holds, since each row's planes are split before the
// row above it is written; across bands, the first band writes the row above
// the second one's first row and the second one writes the row below the
// first one's last row. So Prime splits the rows a band needs beyond its own
// before any band starts.
class PrewittBand {
public:
  PrewittBand(const TBitmap& Src, int from, int to, PrewittBuffers& buf)
      : src_(Src), from_(from), to_(to), buf_(buf) {}

  void Prime() {
    const std::size_t w = std::size_t(src_.Width());
    SplitChannels(src_.ScanLine(from_ - 1).data(), buf_.rows[0].bytes.data(), w);
    SplitChannels(src_.ScanLine(from_).data(), buf_.rows[1].bytes.data(), w);
    SplitChannels(src_.ScanLine(to_).data(), buf_.last.bytes.data(), w);
  }

  // Computes every row; when dst is given, writes each as black where its
  // strength exceeds cut. Returns the largest strength.
  std::int16_t Run(TBitmap* dst, std::int16_t cut) {
    const std::size_t w = std::size_t(src_.Width());
    Planes* above = &buf_.rows[0];
    Planes* at = &buf_.rows[1];
    Planes* below = &buf_.rows[2];
    std::int16_t best = 0;
    for (int y = from_; y < to_; ++y) {
      if (y + 1 == to_)
        below = &buf_.last;
      else
        SplitChannels(src_.ScanLine(y + 1).data(), below->bytes.data(), w);
      const std::int16_t rowBest = StrengthRow(*above, *at, *below, buf_.strengths.data(), w);
      best = rowBest > best ? rowBest : best;
      if (dst != nullptr) ThresholdRow(buf_.strengths.data(), dst->ScanLine(y).data(), w, cut);
      // The row at becomes the row above, and so on; the oldest is refilled next.
      Planes* oldest = above;
      above = at;
      at = below;
      below = oldest;
    }
    return best;
  }

private:
  const TBitmap& src_;
  int from_, to_;
  PrewittBuffers& buf_;
};

// The most bands: on the 8-core machine measured (bench/README.md) a large
// picture gained up to 8, and no machine with more cores was measured.
constexpr int kMostEdgeBands = 8;

void DetectPrewittEdges(const TBitmap& Src, TBitmap& Dst) {
  const int W = Src.Width();
  const int H = Src.Height();
  const int interior = H - 2;
  const int bands =
      BandsFor(double(W) * H, double(kPixelsABand), std::min(kMostEdgeBands, interior));
  std::vector<PrewittBuffers> buffers;
  std::vector<PrewittBand> band;
  buffers.reserve(std::size_t(bands));  // the bands keep references into it
  band.reserve(std::size_t(bands));
  for (int b = 0; b < bands; ++b) {
    buffers.emplace_back(std::size_t(W));
    band.emplace_back(Src, 1 + int(std::int64_t(interior) * b / bands),
                      1 + int(std::int64_t(interior) * (b + 1) / bands), buffers.back());
  }
  std::vector<std::int16_t> best(std::size_t(bands), 0);
  for (PrewittBand& b : band) b.Prime();
  ForBands(bands, [&](int b) { best[std::size_t(b)] = band[std::size_t(b)].Run(nullptr, 0); });

  // For integer strengths 8 * s > M is s > M / 8 rounded down.
  const std::int16_t cut = std::int16_t(*std::max_element(best.begin(), best.end()) / 8);
  for (PrewittBand& b : band) b.Prime();
  ForBands(bands, [&](int b) { band[std::size_t(b)].Run(&Dst, cut); });
  // The ring has no strength; in place its rows are read up to here.
  const std::size_t bytes = 3 * std::size_t(W);
  std::memset(Dst.ScanLine(0).data(), 255, bytes);
  std::memset(Dst.ScanLine(H - 1).data(), 255, bytes);
}

}  // namespace

void DetectEdges(const TBitmap& Src, TBitmap& Dst, const TKernel3x3& Kernel) {
  // When Dst is Src this changes nothing.
  Dst.SetWidth(Src.Width());
  Dst.SetHeight(Src.Height());
  const int W = Src.Width();
  const int H = Src.Height();
  if (Kernel == EdgeKernel && W >= 3 && H >= 3) {
    DetectPrewittEdges(Src, Dst);
    return;
  }
  TWordMatrix map(H, W);  // the ring stays 0

  // Src is read completely before Dst is first written, so in place works.
  if (CannotOverflow(Kernel))
    ComputeStrengths<PlainOps>(Src, Kernel, map);
  else
    ComputeStrengths<CheckedOps>(Src, Kernel, map);

  // 8 * 65535 fits easily in 32 bits.
  const std::int32_t M = MaxWordValue(map);
  for (int y = 0; y < H; ++y) {
    const std::span<std::uint8_t> dst = Dst.ScanLine(y);
    const std::span<const std::uint16_t> cells = map.Row(y);
    for (int x = 0; x < W; ++x) {
      const std::uint8_t v = 8 * std::int32_t(cells[std::size_t(x)]) > M ? 0 : 255;
      const std::size_t p = 3 * std::size_t(x);
      dst[p + 2] = v;
      dst[p + 1] = v;
      dst[p] = v;
    }
  }
}
