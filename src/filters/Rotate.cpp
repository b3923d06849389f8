#include "filters/Rotate.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "machine/Threads.hpp"

namespace {

// Weights in 1/2048: the products of two weights and a level stay below 2^31,
// and the position of the point is kept to 1/4096 of a pixel, well inside
// half a level on any edge.
constexpr int kWeightBits = 11;
constexpr std::uint32_t kOne = 1u << kWeightBits;
constexpr std::uint32_t kHalf = 1u << (2 * kWeightBits - 1);

struct TSamplePoint {
  int x0, y0;            // the top-left of the four pixels
  std::uint32_t wx, wy;  // the weights of the right and lower ones
};

TSamplePoint SamplePoint(double sx, double sy) {
  const double fx = std::floor(sx), fy = std::floor(sy);
  TSamplePoint p{int(fx), int(fy), std::uint32_t(std::lround((sx - fx) * kOne)),
                 std::uint32_t(std::lround((sy - fy) * kOne))};
  if (p.wx == kOne) ++p.x0, p.wx = 0;
  if (p.wy == kOne) ++p.y0, p.wy = 0;
  return p;
}

std::uint8_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   std::uint32_t wx, std::uint32_t wy) {
  const std::uint32_t top = a * (kOne - wx) + b * wx;
  const std::uint32_t bottom = c * (kOne - wx) + d * wx;
  return std::uint8_t((top * (kOne - wy) + bottom * wy + kHalf) >> (2 * kWeightBits));
}

// Src's pixel bytes at (x, y), white outside.
const std::uint8_t* PixelOrWhite(const TBitmap& src, int x, int y) {
  static const std::uint8_t white[3] = {255, 255, 255};
  if (x < 0 || y < 0 || x >= src.Width() || y >= src.Height()) return white;
  return src.Bits() + std::size_t(y) * src.Stride() + 3 * std::size_t(x);
}

}  // namespace

void Rotate(const TBitmap& Src, TBitmap& Dst, double Degrees) {
  const int w = Src.Width(), h = Src.Height();
  Dst.SetSizeUninitialised(w, h);
  if (Degrees == 0) {
    for (int y = 0; y < h; ++y)
      std::memcpy(Dst.ScanLine(y).data(), Src.ScanLine(y).data(), 3 * std::size_t(w));
    return;
  }
  const double radians = Degrees * std::numbers::pi / 180;
  const double c = std::cos(radians), s = std::sin(radians);
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  ForRowBands(h, std::int64_t(w) * h, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      std::uint8_t* out = Dst.ScanLine(y).data();
      const double v = y - cy;
      for (int x = 0; x < w; ++x, out += 3) {
        // The turn taken back: where this pixel's centre lies in Src.
        const double u = x - cx;
        const TSamplePoint p = SamplePoint(cx + u * c - v * s, cy + u * s + v * c);
        const std::uint8_t *a, *b, *cc, *d;
        if (p.x0 >= 0 && p.y0 >= 0 && p.x0 + 1 < w && p.y0 + 1 < h) {
          a = Src.Bits() + std::size_t(p.y0) * Src.Stride() + 3 * std::size_t(p.x0);
          b = a + 3;
          cc = a + Src.Stride();
          d = cc + 3;
        } else {
          a = PixelOrWhite(Src, p.x0, p.y0);
          b = PixelOrWhite(Src, p.x0 + 1, p.y0);
          cc = PixelOrWhite(Src, p.x0, p.y0 + 1);
          d = PixelOrWhite(Src, p.x0 + 1, p.y0 + 1);
        }
        for (int k = 0; k < 3; ++k) out[k] = Blend(a[k], b[k], cc[k], d[k], p.wx, p.wy);
      }
    }
  });
}
