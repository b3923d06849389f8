#include <gtest/gtest.h>

#include "BitmapText.hpp"
#include "bitmap/Checked.hpp"
#include "bitmap/Errors.hpp"
#include "bitmap/TBitmap.hpp"

TEST(TBitmap, StartsEmptyAt24Bits) {
  TBitmap b;
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  b.SetPixelFormat(pf24bit);
  EXPECT_EQ(b, TBitmap());
}

TEST(TBitmap, RowsAreBlueGreenRedWithStrideOfFour) {
  TBitmap b;
  b.SetSize(3, 2);
  EXPECT_EQ(b.Stride(), 12u);
  b.SetPixel(1, 1, RGB(10, 20, 30));
  const auto row = b.ScanLine(1);
  ASSERT_EQ(row.size(), 9u);
  EXPECT_EQ(row[3], 30);  // blue
  EXPECT_EQ(row[4], 20);  // green
  EXPECT_EQ(row[5], 10);  // red
  EXPECT_EQ(b.Pixel(1, 1) & 0xFF, 10u) << "red sits in the low byte of a TColor";
  EXPECT_EQ(RowStride(1), 4u);
  EXPECT_EQ(RowStride(4), 12u);
  EXPECT_EQ(RowStride(5), 16u);
}

TEST(TBitmap, ResizeKeepsPixelsAndZeroesAddedOnes) {
  TBitmap b = AllDifferent(4, 3);
  const TBitmap before = AllDifferent(4, 3);
  b.SetWidth(6);
  b.SetHeight(5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(b.Pixel(x, y), x < 4 && y < 3 ? before.Pixel(x, y) : 0u) << x << "," << y;
  b.SetWidth(2);
  b.SetHeight(2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(b.Pixel(x, y), before.Pixel(x, y));
}

// Every row's bytes past its pixels are zero, whatever the buffer held before.
bool PaddingIsZero(const TBitmap& b) {
  for (int y = 0; y < b.Height(); ++y)
    for (std::size_t i = std::size_t(b.Width()) * 3; i < b.Stride(); ++i)
      if (b.Bits()[std::size_t(y) * b.Stride() + i] != 0) return false;
  return true;
}

// Growing and shrinking within the buffer already held (rows moved down or
// up in place) and beyond it (a new buffer) keep the same contract.
TEST(TBitmap, ResizeInPlaceOrNotKeepsPixelsAndZeroesAddedOnesAndPadding) {
  struct Case {
    int w0, h0, w1, h1;
  };
  const Case cases[] = {
      {6, 5, 7, 4},    // wider stride, fewer rows: in place, last row first
      {6, 5, 5, 6},    // narrower stride, more rows: in place, first row first
      {4, 5, 3, 4},    // the same stride, one pixel of padding more
      {3, 5, 4, 4},    // the same stride, a pixel where padding was
      {5, 5, 5, 3},    // fewer rows only
      {4, 3, 6, 5},    // beyond the buffer: a new one
      {20, 20, 3, 2},  // far below it: a new, smaller one
  };
  for (const Case& c : cases) {
    TBitmap b = AllDifferent(c.w0, c.h0);
    const TBitmap before = AllDifferent(c.w0, c.h0);
    b.SetSize(c.w1, c.h1);
    ASSERT_EQ(b.Width(), c.w1);
    ASSERT_EQ(b.Height(), c.h1);
    for (int y = 0; y < c.h1; ++y)
      for (int x = 0; x < c.w1; ++x)
        EXPECT_EQ(b.Pixel(x, y), x < c.w0 && y < c.h0 ? before.Pixel(x, y) : 0u)
            << c.w0 << "x" << c.h0 << " to " << c.w1 << "x" << c.h1 << " at " << x << "," << y;
    EXPECT_TRUE(PaddingIsZero(b)) << c.w0 << "x" << c.h0 << " to " << c.w1 << "x" << c.h1;
  }
}

// For callers that write every pixel: the buffer is reused while it is large
// enough and not more than twice the need; the padding is zero either way.
TEST(TBitmap, UninitialisedSizeReusesTheBufferAndZeroesThePadding) {
  TBitmap b = AllDifferent(9, 9);
  const std::uint8_t* bits = b.Bits();
  b.SetSizeUninitialised(7, 10);  // 10 rows of 24 bytes within 9 of 28
  EXPECT_EQ(b.Bits(), bits);
  EXPECT_EQ(b.Width(), 7);
  EXPECT_EQ(b.Height(), 10);
  EXPECT_EQ(b.Stride(), 24u);
  EXPECT_TRUE(PaddingIsZero(b));
  b.SetSizeUninitialised(2, 2);  // far less: the large buffer is let go
  EXPECT_NE(b.Bits(), bits);
  EXPECT_TRUE(PaddingIsZero(b));
  EXPECT_THROW(b.SetSizeUninitialised(-1, 2), ERangeError);
  EXPECT_THROW(b.SetSizeUninitialised(2000000000, 2000000000), EOutOfMemory);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Height(), 2);
}

// A copy into a buffer that held another picture is that picture and nothing
// of the old one.
TEST(TBitmap, AssignIntoAHeldBufferCopiesExactly) {
  TBitmap b = Uniform(8, 6, clWhite);
  const TBitmap smaller = AllDifferent(7, 5);
  b.Assign(smaller);
  EXPECT_EQ(b, smaller);
  EXPECT_TRUE(PaddingIsZero(b));
  const TBitmap larger = AllDifferent(9, 9);
  b.Assign(larger);
  EXPECT_EQ(b, larger);
  b.Assign(b);
  EXPECT_EQ(b, larger);
}

TEST(TBitmap, SettingTheCurrentSizeChangesNothing) {
  TBitmap b = AllDifferent(5, 4);
  const auto* bits = b.Bits();
  b.SetWidth(5);
  b.SetHeight(4);
  EXPECT_EQ(b.Bits(), bits);
  EXPECT_EQ(b, AllDifferent(5, 4));
}

TEST(TBitmap, AssignMakesAnIndependentCopy) {
  TBitmap a = AllDifferent(3, 3);
  TBitmap b;
  b.Assign(a);
  EXPECT_EQ(a, b);
  b.SetPixel(0, 0, clRed);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, AllDifferent(3, 3));
  a.SetPixel(2, 2, clRed);
  EXPECT_NE(b.Pixel(2, 2), clRed);
}

TEST(TBitmap, AccessOutsideThePictureIsARangeError) {
  TBitmap b;
  b.SetSize(2, 2);
  EXPECT_THROW(b.ScanLine(2), ERangeError);
  EXPECT_THROW(b.ScanLine(-1), ERangeError);
  EXPECT_THROW(b.Pixel(2, 0), ERangeError);
  EXPECT_THROW(b.SetPixel(0, -1, 0), ERangeError);
  EXPECT_THROW(b.SetWidth(-1), ERangeError);
}

TEST(TBitmap, ASizeBeyondMemoryIsOutOfMemoryAndKeepsThePicture) {
  TBitmap b = AllDifferent(2, 2);
  EXPECT_THROW(b.SetSize(2000000000, 2000000000), EOutOfMemory);
  EXPECT_EQ(b, AllDifferent(2, 2));
}

TEST(TBitmap, EqualityIgnoresRowPadding) {
  TBitmap a = FromRows({"R.", "#G"});
  TBitmap b = FromRows({"R.", "#G"});
  EXPECT_EQ(a, b);
  b.SetPixel(1, 1, RGB(0, 254, 0));
  EXPECT_NE(a, b);
}

struct BlitCase {
  const char* name;
  int dx, dy, w, h, sx, sy;
};

// Every overlapping direction within one bitmap must behave as if the whole
// source rectangle were read first; a separate copy is the reference.
class BitBltOverlap : public testing::TestWithParam<BlitCase> {};

TEST_P(BitBltOverlap, MatchesACopyFromASeparateBitmap) {
  const BlitCase& c = GetParam();
  TBitmap same = AllDifferent(7, 6);
  const TBitmap original = AllDifferent(7, 6);
  TBitmap expected = AllDifferent(7, 6);
  BitBlt(expected, c.dx, c.dy, c.w, c.h, original, c.sx, c.sy, SRCCOPY);
  BitBlt(same, c.dx, c.dy, c.w, c.h, same, c.sx, c.sy, SRCCOPY);
  EXPECT_EQ(same, expected);
  // Spot-check the reference itself: the target's first pixel came from the source's.
  const int x0 = std::max(c.dx, 0), y0 = std::max(c.dy, 0);
  EXPECT_EQ(expected.Pixel(x0, y0), original.Pixel(c.sx + x0 - c.dx, c.sy + y0 - c.dy));
}

INSTANTIATE_TEST_SUITE_P(
    Directions, BitBltOverlap,
    testing::Values(BlitCase{"DownRight", 1, 1, 5, 4, 0, 0}, BlitCase{"UpLeft", 0, 0, 5, 4, 1, 1},
                    BlitCase{"Right", 1, 0, 5, 6, 0, 0}, BlitCase{"Left", 0, 0, 5, 6, 2, 0},
                    BlitCase{"Down", 0, 1, 7, 5, 0, 0}, BlitCase{"Up", 0, 0, 7, 5, 0, 1},
                    BlitCase{"ColumnIntoNeighbour", 0, 0, 1, 6, 1, 0},
                    BlitCase{"ClippedAtTheEdges", 3, 2, 10, 10, 0, 0},
                    BlitCase{"NegativeTarget", -2, -1, 5, 5, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BitBlt, ClipsToBothBitmapsAndIgnoresEmptyRectangles) {
  TBitmap a = AllDifferent(3, 3);
  TBitmap b = Uniform(2, 2, clWhite);
  BitBlt(b, 0, 0, 3, 3, a, 1, 1, SRCCOPY);
  EXPECT_EQ(b.Pixel(0, 0), a.Pixel(1, 1));
  EXPECT_EQ(b.Pixel(1, 1), a.Pixel(2, 2));
  BitBlt(b, 0, 0, 0, 5, a, 0, 0, SRCCOPY);
  BitBlt(b, 5, 5, 2, 2, a, 0, 0, SRCCOPY);
  EXPECT_EQ(b.Pixel(0, 0), a.Pixel(1, 1));
}

TEST(Checked, OverflowRaisesIntOverflow) {
  EXPECT_EQ(CheckedMul(7, 306783378), 2147483646);
  EXPECT_THROW(CheckedMul(7, 306783379), EIntOverflow);
  EXPECT_THROW(CheckedMul(7, -306783379), EIntOverflow);
  EXPECT_THROW(CheckedAdd(INT32_MAX, 1), EIntOverflow);
  EXPECT_THROW(CheckedAbs(INT32_MIN), EIntOverflow);
  EXPECT_EQ(CheckedAbs(-5), 5);
  EXPECT_STREQ(EIntOverflow().what(), "Integer overflow");
  EXPECT_STREQ(ERangeError().what(), "Range check error");
  EXPECT_EQ(UserMessage(std::bad_alloc()), "Out of memory");
}
