#include <gtest/gtest.h>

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

TEST(HoughTables, EveryEntryIsTheFunctionOfOneMultiplication) {
  // Bit for bit: a table built by adding up the step, or in double, differs.
  Tables want;
  ref::MakeTables(want.sin, want.cos);
  const auto& got = RealTables();
  for (int a = 0; a < kAngleSteps; ++a) {
    EXPECT_EQ(got.sin[a], want.sin[a]) << "sin at step " << a;
    EXPECT_EQ(got.cos[a], want.cos[a]) << "cos at step " << a;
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
}

}  // namespace
