#include "filters/DetectEdges.hpp"

#include <cstdlib>
#include <span>

#include "platform/Checked.hpp"
#include "platform/Errors.hpp"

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
void ComputeStrengths(const TBitmap& Src, const TKernel3x3& K, TWordWordArray& map) {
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
        for (int j = 0; j < 3; ++j) {       // row offset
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

}  // namespace

std::uint16_t MaxWordValue(const TWordWordArray& a) {
  std::uint16_t best = 0;
  for (int r = 0; r < a.Rows(); ++r)
    for (const std::uint16_t v : a.Row(r))
      if (v > best) best = v;
  return best;
}

void DetectEdges(const TBitmap& Src, TBitmap& Dst, const TKernel3x3& Kernel) {
  // When Dst is Src this changes nothing.
  Dst.SetWidth(Src.Width());
  Dst.SetHeight(Src.Height());
  const int W = Src.Width();
  const int H = Src.Height();
  TWordWordArray map(H, W);  // the ring stays 0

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
