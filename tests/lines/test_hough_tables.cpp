#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "HoughReference.hpp"
#include "HoughTestSupport.hpp"

namespace {

// The 64-bit significand of an x87 extended value, read from its bytes
// (little-endian: significand in bytes 0..7, sign and exponent in 8..9).
std::uint64_t Significand(long double v) {
  std::uint64_t s;
  std::memcpy(&s, &v, sizeof s);
  return s;
}
std::uint16_t SignAndExponent(long double v) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &v, sizeof bytes);
  return std::uint16_t(bytes[8] | bytes[9] << 8);
}

TEST(HoughAngle, PiIsTheNearestExtendedValueRoundedUp) {
  EXPECT_EQ(Significand(kPiExtended), 0xC90FDAA22168C235u);
  EXPECT_EQ(SignAndExponent(kPiExtended), 0x4000) << "2^1, positive";
  // The same value by arithmetic, independent of the byte layout.
  int e = 0;
  const long double m = std::frexp(kPiExtended, &e);
  EXPECT_EQ(e, 2);
  EXPECT_EQ(std::uint64_t(std::ldexp(m, 64)), 0xC90FDAA22168C235u);
  // One step is pi / 1024 exactly: same significand, exponent 10 lower.
  EXPECT_EQ(Significand(kAngleStep), 0xC90FDAA22168C235u);
  EXPECT_EQ(kAngleStep * 1024, kPiExtended);
  EXPECT_NEAR(double(kAngleStep), 0.00306796157577128245948516499942, 1e-18);
}

TEST(HoughTables, StepsZeroAndHalfTurnHaveTheirExactValues) {
  const auto& t = RealTables();
  EXPECT_EQ(t.sin[0], 0.0L);
  EXPECT_FALSE(std::signbit(t.sin[0]));
  EXPECT_EQ(t.cos[0], 1.0L);
  EXPECT_EQ(t.sin[512], 1.0L);
  // 512 steps lie just above pi/2, since pi was rounded up.
  EXPECT_LT(t.cos[512], 0.0L);
  EXPECT_LT(std::fabs(t.cos[512]), 1e-19L);
  EXPECT_GT(std::fabs(t.cos[512]), 1e-21L);
}

TEST(HoughTables, SignsOverTheHalfTurn) {
  const auto& t = RealTables();
  for (int a = 1; a < kAngleSteps; ++a) EXPECT_GT(t.sin[a], 0.0L) << "sin at step " << a;
  for (int a = 0; a < 512; ++a) EXPECT_GT(t.cos[a], 0.0L) << "cos at step " << a;
  for (int a = 512; a < kAngleSteps; ++a) EXPECT_LT(t.cos[a], 0.0L) << "cos at step " << a;
}

// Whether v is the extended value nearest x, with a gap to the neighbours'
// distances far larger than the error of x.
testing::AssertionResult IsNearest(long double v, __float128 x) {
  const auto distance = [x](long double w) {
    const __float128 d = x - (__float128)w;
    return d < 0 ? -d : d;
  };
  const __float128 own = distance(v);
  const __float128 closer =
      std::min(distance(std::nextafter(v, -INFINITY)), distance(std::nextafter(v, INFINITY))) - own;
  const __float128 slack = (x < 0 ? -x : x) * (__float128)0x1p-100L;
  if (closer > slack) return testing::AssertionSuccess();
  return testing::AssertionFailure() << (long double)x << " is nearer a neighbour of " << v
                                     << " (or too close to a half-way point to tell)";
}

TEST(HoughTables, EveryEntryIsTheNearestExtendedValue) {
  // theta is one multiplication rounded to extended precision: a table built
  // by adding up the step, or in double, differs. glibc's sinl and cosl are
  // off by up to 0.94 ulp at a few dozen of these angles.
  const auto& got = RealTables();
  for (int a = 0; a < kAngleSteps; ++a) {
    const long double theta = static_cast<long double>(a) * kAngleStep;
    const ref::SinCos128 want = ref::QuadSinCos(theta);
    EXPECT_TRUE(IsNearest(got.sin[a], want.sin)) << "sin at step " << a;
    EXPECT_TRUE(IsNearest(got.cos[a], want.cos)) << "cos at step " << a;
  }
  Tables plain;
  ref::MakeTables(plain.sin, plain.cos);
  EXPECT_EQ(got.sin, plain.sin);
  EXPECT_EQ(got.cos, plain.cos);
}

TEST(HoughTables, QuadrupleEvaluationKeepsTheDoubleAngleIdentities) {
  // Guards the evaluation the test above trusts. Doubling a step's angle is
  // exact, and for steps 1..511 the angle and its double take different
  // branches of the reduction, so a wrong constant or series shows here.
  const auto close = [](__float128 a, __float128 b) {
    const __float128 d = a - b;
    return (d < 0 ? -d : d) < (__float128)0x1p-108L;
  };
  for (int a = 1; a < 512; ++a) {
    const long double theta = static_cast<long double>(a) * kAngleStep;
    const ref::SinCos128 once = ref::QuadSinCos(theta), twice = ref::QuadSinCos(2 * theta);
    EXPECT_TRUE(close(twice.sin, 2 * once.sin * once.cos)) << "step " << a;
    EXPECT_TRUE(close(twice.cos, once.cos * once.cos - once.sin * once.sin)) << "step " << a;
  }
}

TEST(InitHough, MakesAnEmptyAccumulatorFullSizeAndFillsTheTables) {
  THoughCounter counter;
  TTrigTable s{}, c{};
  InitHough(counter, s, c);
  EXPECT_EQ(counter.Rows(), 1024);
  EXPECT_EQ(counter.Cells(), 1000);
  EXPECT_EQ(counter.LastRow(), 1023);
  EXPECT_EQ(counter.LastCell(), 999);
  EXPECT_EQ(TotalVotes(counter), 0);
  EXPECT_EQ(s, RealTables().sin);
  EXPECT_EQ(c, RealTables().cos);
}

TEST(InitHough, KeepsTheCellsThatAlreadyExist) {
  TTrigTable s{}, c{};
  THoughCounter full = FullCounter();
  full.Set(1023, 999, 7);
  InitHough(full, s, c);
  EXPECT_EQ(full.At(1023, 999), 7);
  EXPECT_EQ(TotalVotes(full), 7);

  THoughCounter small(3, 5);
  small.Set(2, 4, 9);
  small.Set(0, 0, 1);
  InitHough(small, s, c);
  ASSERT_EQ(small.Rows(), 1024);
  ASSERT_EQ(small.Cells(), 1000);
  EXPECT_EQ(small.At(2, 4), 9);
  EXPECT_EQ(small.At(0, 0), 1);
  EXPECT_EQ(TotalVotes(small), 10);

  THoughCounter large(1030, 1200);
  large.Set(5, 998, 3);
  large.Set(5, 1000, 4);  // beyond the new row length: dropped
  large.Set(1024, 0, 5);  // beyond the new row count: dropped
  InitHough(large, s, c);
  ASSERT_EQ(large.Rows(), 1024);
  ASSERT_EQ(large.Cells(), 1000);
  EXPECT_EQ(large.At(5, 998), 3);
  EXPECT_EQ(TotalVotes(large), 3);

  InitHough(large, s, c, THoughReach{-7, 15});
  EXPECT_EQ(large.Cells(), 15);
  EXPECT_EQ(large.At(5, 0), 0);
}

// D is the exact ceiling of the diagonal from the top-left pixel to the
// bottom-right one, also where the square root in double is not.
TEST(WholePictureReach, SpansTheDiagonalEachWay) {
  struct Case {
    int w, h, d;
  };
  const Case cases[] = {{1, 1, 0},
                        {2, 1, 1},
                        {1, 2, 1},
                        {4, 3, 4},
                        {4, 5, 5},
                        {5, 4, 5},
                        {3, 5, 5},
                        {4000, 3000, 4999},
                        {353, 353, 498},
                        {354, 354, 500},
                        {355, 355, 501},
                        {1000, 1, 999},
                        {1 << 20, 256, 1 << 20},
                        {1 << 20, 1, (1 << 20) - 1},
                        {16384, 16384, 23170}};
  for (const Case& c : cases) {
    const THoughReach r = WholePictureReach(c.w, c.h);
    EXPECT_EQ(r.Lowest, -c.d) << c.w << " x " << c.h;
    EXPECT_EQ(r.Highest(), c.d) << c.w << " x " << c.h;
  }
  for (const auto& [w, h] : {std::pair{0, 1}, {1, 0}, {(1 << 20) + 1, 1}, {1, -5}})
    EXPECT_THROW(WholePictureReach(w, h), ERangeError) << w << " x " << h;
}

}  // namespace
