#pragma once
// The line detector written out as plain loops, one statement for each step
// of the procedure, with nothing shared with the real routines: pixels are
// read through Pixel(), cells through At()/Set(), and rounding is done by
// hand. The real routines must give exactly its counts and its pixels.
#include <cmath>
#include <cstdint>
#include <vector>

#include "bitmap/Errors.hpp"
#include "bitmap/TBitmap.hpp"
#include "bitmap/WordArray.hpp"
#include "lines/Hough.hpp"

namespace ref {

// sin and cos of theta in [0, pi] in quadruple precision (113 bits), from
// Taylor series and nothing but the four arithmetic operations: theta is
// first brought within pi/4 of 0, pi/2 or pi with pi known to 192 bits, so
// that even cos near pi/2 (about 2.5e-20 at step 512, since the extended pi
// is rounded up) keeps its relative precision. The result is within a few
// units of 2^-110 of the true value, relative.
struct SinCos128 {
  __float128 sin, cos;
};

inline SinCos128 QuadSinCos(long double theta) {
  // pi = 3.243F6A8885A308D3 13198A2E03707344 A4093822299F31D0 ... (hexadecimal)
  const __float128 two64 = 18446744073709551616.0L;
  const __float128 piA = 3 + (__float128)0x243F6A8885A308D3ull / two64;
  const __float128 piB = (__float128)0x13198A2E03707344ull / two64 / two64;
  const __float128 piC = (__float128)0xA4093822299F31D0ull / two64 / two64 / two64;
  const auto series = [](__float128 r, __float128 term, int first) {
    __float128 sum = term;
    for (int n = first; n < first + 60; n += 2) {
      term = -term * r * r / ((__float128)n * (n + 1));
      sum += term;
    }
    return sum;
  };
  const auto sine = [&](__float128 r) { return series(r, r, 2); };
  const auto cosine = [&](__float128 r) { return series(r, 1, 1); };
  const __float128 t = theta;
  if (t <= piA / 4) return {sine(t), cosine(t)};
  if (t <= 3 * piA / 4) {
    // Each subtraction is exact or rounds relative to the small result.
    const __float128 r = ((t - piA / 2) - piB / 2) - piC / 2;  // theta - pi/2
    return {cosine(r), -sine(r)};
  }
  const __float128 r = ((piA - t) + piB) + piC;  // pi - theta
  return {sine(r), -cosine(r)};
}

inline void MakeTables(TTrigTable& sinTable, TTrigTable& cosTable) {
  const long double c = 3.14159265358979323846264338327950288L / 1024;
  for (int a = 0; a <= 1023; a++) {
    const long double theta = (long double)a * c;
    const SinCos128 v = QuadSinCos(theta);
    sinTable[a] = (long double)v.sin;
    cosTable[a] = (long double)v.cos;
  }
}

// To the nearest integer, halves to the even one, as a 32-bit integer.
// v - floor(v) is exact for every value in range, so the half is seen exactly.
inline std::int32_t Round(long double v) {
  if (!(v > -2147483649.0L && v < 2147483648.0L)) throw ERangeError();
  const long double f = floorl(v);
  const long double frac = v - f;
  std::int64_t n = (std::int64_t)f;
  if (frac > 0.5L || (frac == 0.5L && n % 2 != 0)) n = n + 1;
  if (n < -2147483648LL || n > 2147483647LL) throw ERangeError();
  return (std::int32_t)n;
}

// Cell k of a row is distance lowest + k.
inline void Vote(const TBitmap& bmp, TWordMatrix& counter, const TTrigTable& sinTable,
                 const TTrigTable& cosTable, int lowest = -500) {
  for (int y = 0; y <= bmp.Height() - 1; y++) {
    for (int x = 0; x <= bmp.Width() - 1; x++) {
      const int red = bmp.Pixel(x, y) & 0xFF;
      if (red >= 128) continue;
      for (int a = 0; a <= counter.LastRow(); a++) {
        const long double p = (long double)x * cosTable[a];
        const long double q = (long double)y * sinTable[a];
        const long double v = p + q;
        const std::int32_t d = Round(v);
        const std::int64_t k = (std::int64_t)d - lowest;
        if (k >= 0 && k <= counter.LastCell()) {
          const std::int64_t n = (std::int64_t)counter.At(a, (int)k) + 1;
          if (n > 65535) throw EIntOverflow();
          counter.Set(a, (int)k, n);
        }
      }
    }
  }
}

// Each pass clears clearSteps angle rows and clearBins distance bins on
// either side of the found cell.
inline void Draw(TBitmap& bmp, TBitmap& target, TWordMatrix& counter, const TTrigTable& sinTable,
                 const TTrigTable& cosTable, std::int32_t lineCount, std::vector<THoughLine>* drawn,
                 int lowest = -500, int clearSteps = 20, int clearBins = 10) {
  if (&target != &bmp) target.Assign(bmp);
  const int highest = lowest + counter.LastCell();
  for (std::int64_t pass = 1; pass <= lineCount; pass++) {
    std::int64_t best = 0;
    int as = 0;
    int ds = 0;
    for (int a = 0; a <= counter.LastRow(); a++) {
      for (int k = 0; k <= counter.LastCell(); k++) {
        if (counter.At(a, k) > best) {
          best = counter.At(a, k);
          as = a;
          ds = k + lowest;
        }
      }
    }
    if (best == 0) continue;  // an empty pass draws and clears nothing

    if (as != 0) {
      for (int x = 0; x <= bmp.Width() - 1; x++) {
        const long double p = (long double)x * cosTable[as];
        const long double r = (long double)ds - p;
        const long double q = r / sinTable[as];
        const std::int32_t y = Round(q);
        if (y >= 0 && y <= bmp.Height() - 1) bmp.SetPixel(x, y, clRed);
      }
    }
    if (as != 512) {
      for (int y = 0; y <= bmp.Height() - 1; y++) {
        const long double p = (long double)y * sinTable[as];
        const long double r = (long double)ds - p;
        const long double q = r / cosTable[as];
        const std::int32_t x = Round(q);
        if (x >= 0 && x <= bmp.Width() - 1) bmp.SetPixel(x, y, clRed);
      }
    }

    for (int i = -clearSteps; i <= clearSteps; i++) {
      for (int j = -clearBins; j <= clearBins; j++) {
        int r = as + i;
        if (r < 0) r = r + 1024;
        if (r > 1023) r = r - 1024;
        if (lowest <= ds + j && ds + j <= highest) {
          counter.Set(r, ds + j - lowest, 0);
          if (lowest <= -ds + j && -ds + j <= highest) counter.Set(r, -ds + j - lowest, 0);
        }
      }
    }
    if (drawn) drawn->push_back({as, ds, (int)best});
  }
}

}  // namespace ref
