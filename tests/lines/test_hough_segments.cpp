/*
 * Checks FindHoughSegments, run on a counter filled by HoughVote, against a plain search written
 * out in full below. Each picture case must give the same segments in the same order, with ends
 * equal to within 1e-9 relative. The counts left after the search must also match a recount of the
 * pixels no segment took. Pictures are drawn strokes, dashes and seeded random specks. Further
 * tests pin down gap bridging, MinLength, MinFullness, Count and the vote floor, range checks that
 * leave the counter untouched, and how DrawHoughSegments paints.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "BitmapText.hpp"
#include "HoughReference.hpp"
#include "HoughTestSupport.hpp"
#include "bitmap/Errors.hpp"
#include "lines/HoughSegments.hpp"

namespace {

// The search as plainly as it can be written: the votes of the pixels not
// yet taken counted afresh in 80-bit arithmetic before every pass, the whole
// picture scanned for the corridor, the fit in plain double sums.
namespace plain {

// A pixel taken into a corridor. `along` is x*sin - y*cos, its place along the line's direction
// (sin, -cos), used to order the corridor and split it into runs.
struct Pixel {
  int x, y;
  long double along;
};

// The fitted segment with the pixels of its run, kept so the test can check that no pixel is in
// two segments and each lies in its corridor.
struct Segment {
  THoughSegment found;
  std::vector<Pixel> pixels;
};

// Signed distance x*cos + y*sin of the line through (x, y) at step a, in long double. At step 0 it
// is just x.
long double Distance(int x, int y, int a) {
  const long double p = (long double)x * RealTables().cos[a];
  const long double q = (long double)y * RealTables().sin[a];
  return p + q;
}

// Recounts votes from the still-free pixels only, so taken pixels no longer vote; Search calls it
// afresh before every pass. Each free pixel votes once per angle in the band, in bin round(d) -
// Lowest, and bins outside [0, Bins) are dropped.
THoughCounter Count(const std::vector<std::vector<char>>& free, const THoughSegmentSearch& s) {
  THoughCounter counter(kAngleSteps, s.Reach.Bins);
  for (int y = 0; y < int(free.size()); y++)
    for (int x = 0; x < int(free[y].size()); x++) {
      if (!free[y][x]) continue;
      for (int a = 0; a < kAngleSteps; a++) {
        if (!s.Band.Holds(a)) continue;
        const std::int64_t k = (std::int64_t)ref::Round(Distance(x, y, a)) - s.Reach.Lowest;
        if (k >= 0 && k < s.Reach.Bins) counter.Set(a, int(k), counter.At(a, int(k)) + 1);
      }
    }
  return counter;
}

// The axis of largest spread passes through the mean (mx, my). The first and last pixels of the
// run, in `along` order rather than the extremes of projection, are projected onto it to give the
// ends.
THoughSegment Fit(const THoughLine& line, const std::vector<Pixel>& run) {
  // n^2 times the moments, exact in integers on these small pictures.
  const long long n = (long long)run.size();
  long long sx = 0, sy = 0, sx2 = 0, sy2 = 0, sxy1 = 0;
  for (const Pixel& p : run) {
    sx += p.x, sy += p.y;
    sx2 += (long long)p.x * p.x, sy2 += (long long)p.y * p.y, sxy1 += (long long)p.x * p.y;
  }
  const long long sxx = n * sx2 - sx * sx, syy = n * sy2 - sy * sy, sxy = n * sxy1 - sx * sy;
  const double mx = double(sx) / double(n), my = double(sy) / double(n);
  // The direction of the largest spread, the line's own for a round blot.
  double ux = double(RealTables().sin[line.Step]), uy = -double(RealTables().cos[line.Step]);
  if (sxy != 0 || sxx != syy) {
    // atan2 works on the doubled angle, hence the halving. For a diagonal run x = y, sxx == syy
    // and sxy > 0, so atan2(positive, 0) = pi/2 and the axis is at pi/4.
    const double angle = std::atan2(2 * double(sxy), double(sxx - syy)) / 2;
    ux = std::cos(angle), uy = std::sin(angle);
  }
  const auto onto = [&](const Pixel& p) {
    const double s = (p.x - mx) * ux + (p.y - my) * uy;
    return std::pair(mx + s * ux, my + s * uy);
  };
  // Ends are swapped so the pair smaller by x, then y, comes first; the stroke test relies on this
  // when it checks X0, Y0.
  auto a = onto(run.front()), b = onto(run.back());
  if (b < a) std::swap(a, b);
  return {
      line.Step,      line.Distance, line.Votes, a.first,
      a.second,       b.first,       b.second,   std::hypot(b.first - a.first, b.second - a.second),
      int(run.size())};
}

// Also gives the counts of the pixels left.
std::vector<Segment> Search(const TBitmap& bmp, const THoughSegmentSearch& s, THoughCounter* left) {
  // A pixel whose lowest byte is under 128 counts as ink and starts free.
  std::vector<std::vector<char>> free(bmp.Height(), std::vector<char>(bmp.Width(), 0));
  for (int y = 0; y < bmp.Height(); y++)
    for (int x = 0; x < bmp.Width(); x++) free[y][x] = (bmp.Pixel(x, y) & 0xFF) < 128;
  std::vector<Segment> found;
  for (;;) {
    // A negative Count means no limit; the check runs before each pass.
    if (s.Count >= 0 && int(found.size()) >= s.Count) break;
    const THoughCounter counter = Count(free, s);
    // Strict > keeps the first strongest cell in angle-then-bin order when votes tie.
    THoughLine line{0, 0, 0};
    for (int a = 0; a < kAngleSteps; a++)
      for (int k = 0; k < s.Reach.Bins; k++)
        if (s.Band.Holds(a) && counter.At(a, k) > line.Votes)
          line = {a, k + s.Reach.Lowest, counter.At(a, k)};
    // The Votes == 0 test stops the loop even when MinVotes is 0, so a white picture yields
    // nothing.
    if (line.Votes == 0 || line.Votes < s.MinVotes) break;
    std::vector<Pixel> taken;
    // The whole picture is scanned. Each free pixel whose rounded distance lies within
    // CorridorBins of the line's is taken and cleared from `free` here, before the run tests, so
    // pixels of runs later rejected are used up too.
    for (int y = 0; y < bmp.Height(); y++)
      for (int x = 0; x < bmp.Width(); x++) {
        if (!free[y][x]) continue;
        if (std::abs(ref::Round(Distance(x, y, line.Step)) - line.Distance) > s.CorridorBins)
          continue;
        const long double p = (long double)x * RealTables().sin[line.Step];
        const long double q = (long double)y * RealTables().cos[line.Step];
        taken.push_back({x, y, p - q});
        free[y][x] = 0;
      }
    // Ties in `along` fall back to x, then y, so the order and the run ends are fixed.
    std::sort(taken.begin(), taken.end(), [](const Pixel& p, const Pixel& q) {
      return std::tie(p.along, p.x, p.y) < std::tie(q.along, q.x, q.y);
    });
    if (taken.empty()) break;  // a count of free pixels has its pixels
    // Converts `along` differences into pixel steps of a drawn line. On a 45-degree line,
    // neighbours differ by sqrt 2 in `along`, and times sqrt 2 / 2 this makes 1.
    const long double perPixel =
        std::max(fabsl(RealTables().sin[line.Step]), fabsl(RealTables().cos[line.Step]));
    std::vector<Pixel> run;
    // The loop runs one past the end so the last run is judged at i == size.
    for (std::size_t i = 0; i <= taken.size(); i++) {
      if (i < taken.size() &&
          (run.empty() || (taken[i].along - run.back().along) * perPixel <= s.MaxGap + 1.5L)) {
        run.push_back(taken[i]);
        continue;
      }
      const long double length = run.back().along - run.front().along;
      const double apart = std::hypot(run.back().x - run.front().x, run.back().y - run.front().y);
      // A run is kept if its end pixels are at least MinLength apart and it holds MinFullness of
      // the length * perPixel + 1 pixels a solid line would. Fifteen pixels spread over x 0..56
      // need 57: 15 / 57 is about 0.26, so 0.25 keeps the run and 0.3 drops it.
      if (apart >= s.MinLength && run.size() >= s.MinFullness * double(length * perPixel + 1))
        found.push_back({Fit(line, run), run});
      run.clear();
      // The pixel that broke the run starts the next one.
      if (i < taken.size()) run.push_back(taken[i]);
    }
  }
  // One pass can add several runs of the same line, so `found` may pass Count; the extras are cut.
  if (s.Count >= 0 && int(found.size()) > s.Count) found.resize(std::size_t(s.Count));
  // Recount of the pixels still free, compared by the test with the counter the real search
  // leaves.
  if (left) *left = Count(free, s);
  return found;
}

}  // namespace plain

// Votes the whole picture into a counter of the search's reach and band, then runs the real search
// on it. The counter is handed back afterwards, and the test expects it to equal the plain recount
// of untaken pixels.
std::vector<THoughSegment> Find(const TBitmap& bmp, const THoughSegmentSearch& s,
                                THoughCounter* left = nullptr) {
  THoughCounter counter(kAngleSteps, s.Reach.Bins);
  HoughVote(bmp, counter, RealTables().sin, RealTables().cos, s.Reach, s.Band);
  auto found = FindHoughSegments(bmp, counter, RealTables().sin, RealTables().cos, s);
  if (left) *left = std::move(counter);
  return found;
}

std::string Describe(const THoughSegment& g) {
  return "{step " + std::to_string(g.Step) + ", d " + std::to_string(g.Distance) + ", votes " +
         std::to_string(g.Votes) + ", (" + std::to_string(g.X0) + ", " + std::to_string(g.Y0) +
         ")-(" + std::to_string(g.X1) + ", " + std::to_string(g.Y1) + "), " +
         std::to_string(g.Pixels) + " px}";
}

// The sums of the fit are taken in another order than the search's, so the
// ends may differ in the last bits.
bool Same(const THoughSegment& a, const THoughSegment& b) {
  // Relative tolerance scaled by 1 + |v|, so near zero it acts as an absolute 1e-9.
  const auto near = [](double u, double v) {
    return std::fabs(u - v) <= 1e-9 * (1 + std::fabs(v));
  };
  // Integer fields must match exactly; only the fitted ends and length get slack.
  return a.Step == b.Step && a.Distance == b.Distance && a.Votes == b.Votes &&
         a.Pixels == b.Pixels && near(a.X0, b.X0) && near(a.Y0, b.Y0) && near(a.X1, b.X1) &&
         near(a.Y1, b.Y1) && near(a.Length, b.Length);
}

// An ASSERT failure here returns from this helper only; callers check HasFailure where they loop.
void ExpectAsPlain(const TBitmap& bmp, const THoughSegmentSearch& s, const std::string& what) {
  THoughCounter left, plainLeft;
  const std::vector<THoughSegment> got = Find(bmp, s, &left);
  const std::vector<plain::Segment> want = plain::Search(bmp, s, &plainLeft);
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); i++)
    ASSERT_TRUE(Same(got[i], want[i].found))
        << what << ": segment " << i << " is " << Describe(got[i]) << ", want "
        << Describe(want[i].found);
  EXPECT_TRUE(SameCounts(left, plainLeft)) << what << ": the counts of the pixels left";
  // A pixel in at most one segment, each within its corridor.
  std::vector<std::vector<int>> owner(bmp.Height(), std::vector<int>(bmp.Width(), -1));
  for (std::size_t i = 0; i < want.size(); i++)
    for (const plain::Pixel& p : want[i].pixels) {
      ASSERT_EQ(owner[p.y][p.x], -1) << what << ": (" << p.x << ", " << p.y << ") twice";
      owner[p.y][p.x] = int(i);
      ASSERT_LE(std::abs(ref::Round(plain::Distance(p.x, p.y, want[i].found.Step)) -
                         want[i].found.Distance),
                s.CorridorBins);
    }
}

// Pixels within width / 2 of the segment (x0, y0)-(x1, y1), in black.
void Stroke(TBitmap& bmp, double x0, double y0, double x1, double y1, double width) {
  const double dx = x1 - x0, dy = y1 - y0, squared = dx * dx + dy * dy;
  for (int y = 0; y < bmp.Height(); y++)
    for (int x = 0; x < bmp.Width(); x++) {
      // t is the clamped projection onto the segment, giving its nearest point; a zero-length
      // segment draws a disc around (x0, y0).
      double t = squared == 0 ? 0 : ((x - x0) * dx + (y - y0) * dy) / squared;
      t = std::clamp(t, 0.0, 1.0);
      // The 1e-9 keeps pixels lying exactly width / 2 away despite rounding.
      if (std::hypot(x0 + t * dx - x, y0 + t * dy - y) <= width / 2 + 1e-9)
        bmp.SetPixel(x, y, clBlack);
    }
}

// Random strokes and specks: the generator's own output only, which the
// standard fixes (its distributions it doesn't).
TBitmap RandomPicture(std::uint32_t seed, int w, int h, int strokes, int specksPerMille) {
  std::mt19937 gen(seed);
  const auto below = [&gen](int n) { return int(gen() % std::uint32_t(n)); };
  TBitmap bmp = Uniform(w, h, clWhite);
  for (int i = 0; i < strokes; i++)
    Stroke(bmp, below(w), below(h), below(w), below(h), 1 + below(3));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (below(1000) < specksPerMille) bmp.SetPixel(x, y, clBlack);
  return bmp;
}

// PrintTo lets gtest print the case by its name.
struct PictureCase {
  const char* name;
  TBitmap (*picture)();
  THoughSegmentSearch search;
  friend void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }
};

// Fields not given keep the defaults of THoughSegmentSearch, among them Count, CorridorBins and
// Reach.
THoughSegmentSearch With(std::int32_t minVotes, std::int32_t minLength, std::int32_t maxGap,
                         THoughBand band = kEveryAngle, double minFullness = 0.5) {
  THoughSegmentSearch s;
  s.MinVotes = minVotes;
  s.MinLength = minLength;
  s.MaxGap = maxGap;
  s.Band = band;
  s.MinFullness = minFullness;
  return s;
}

TBitmap Widths() {
  TBitmap bmp = Uniform(48, 40, clWhite);
  Stroke(bmp, 3, 4, 44, 9, 1);
  Stroke(bmp, 5, 14, 40, 30, 2);
  Stroke(bmp, 30, 2, 38, 37, 3);
  return bmp;
}

TBitmap Crossing() {
  TBitmap bmp = Uniform(40, 40, clWhite);
  Stroke(bmp, 2, 20, 37, 20, 1);
  Stroke(bmp, 19, 1, 21, 38, 1);
  Stroke(bmp, 3, 3, 36, 35, 1);
  return bmp;
}

// Dashes of 6 pixels with gaps of 2 (the gap bridged at MaxGap 2), 3 and 4,
// across, down and along a diagonal.
TBitmap Dashes() {
  TBitmap bmp = Uniform(48, 44, clWhite);
  // Rows 4, 10 and 16 carry gaps 2, 3 and 4; each dash starts 6 + gap after the last, while it
  // still ends by x 47.
  for (int gap = 2, row = 4; gap <= 4; gap++, row += 6)
    for (int x = 1; x + 6 <= 47; x += 6 + gap)
      for (int i = 0; i < 6; i++) bmp.SetPixel(x + i, row, clBlack);
  // Column 44 has dashes of 6 with gaps of 3.
  for (int y = 1; y + 6 <= 43; y += 6 + 3)
    for (int i = 0; i < 6; i++) bmp.SetPixel(44, y + i, clBlack);
  // The diagonal keeps i % 9 < 6: six pixels on, three off.
  for (int i = 0; i < 40; i++)
    if (i % 9 < 6) bmp.SetPixel(2 + i, 2 + i, clBlack);
  return bmp;
}

// Columns of 10 and 9 pixels, 9 and 8 apart end to end.
TBitmap Lengths() {
  TBitmap bmp = Uniform(30, 24, clWhite);
  // The 10-pixel runs have ends 9 apart and the 9-pixel runs ends 8 apart. MinLength 9 keeps only
  // the longer ones, and MinLength 10 keeps none of these.
  for (int y = 2; y < 12; y++) bmp.SetPixel(4, y, clBlack);
  for (int y = 5; y < 14; y++) bmp.SetPixel(12, y, clBlack);
  for (int x = 15; x < 25; x++) bmp.SetPixel(x, 20, clBlack);
  for (int x = 15; x < 24; x++) bmp.SetPixel(x, 16, clBlack);
  return bmp;
}

TBitmap Specks() { return RandomPicture(7, 40, 30, 2, 60); }
TBitmap Busy() { return RandomPicture(11, 44, 36, 5, 15); }
TBitmap Sparse() { return RandomPicture(23, 36, 36, 3, 0); }
// Many hundreds of pixels taken between two reads of a row.
TBitmap Dense() { return RandomPicture(31, 64, 48, 6, 200); }

class HoughSegmentsAsPlain : public testing::TestWithParam<PictureCase> {};

// Each case runs twice, with the search's own reach and with the reach of the whole picture.
TEST_P(HoughSegmentsAsPlain, FindTheSameSegmentsInTheSameOrderWithTheSameEnds) {
  const PictureCase& c = GetParam();
  const TBitmap bmp = c.picture();
  ExpectAsPlain(bmp, c.search, "designed reach");
  THoughSegmentSearch whole = c.search;
  whole.Reach = WholePictureReach(bmp.Width(), bmp.Height());
  ExpectAsPlain(bmp, whole, "whole-picture reach");
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, HoughSegmentsAsPlain,
    testing::Values(PictureCase{"Widths", Widths, With(4, 5, 0)},
                    PictureCase{"Crossing", Crossing, With(3, 3, 1)},
                    PictureCase{"DashesGap2", Dashes, With(3, 0, 2)},
                    PictureCase{"DashesGap3", Dashes, With(3, 0, 3)},
                    PictureCase{"LengthsAt9", Lengths, With(2, 9, 0)},
                    PictureCase{"LengthsAt10", Lengths, With(2, 10, 0)},
                    PictureCase{"Specks", Specks, With(3, 4, 1)},
                    PictureCase{"SpecksAnyFullness", Specks, With(3, 0, 2, kEveryAngle, 0)},
                    PictureCase{"Busy", Busy, With(3, 6, 2)},
                    PictureCase{"BusyWrappedBand", Busy, With(2, 3, 1, {996, 28})},
                    PictureCase{"BusyBand", Busy, With(2, 3, 1, {200, 400})},
                    PictureCase{"SparseOneStep", Sparse, With(1, 0, 0, {0, 0})},
                    PictureCase{"Dense", Dense, With(12, 8, 1)},
                    PictureCase{"SparseFirstFive", Sparse,
                                [] {
                                  THoughSegmentSearch s = With(1, 2, 1);
                                  s.Count = 5;
                                  return s;
                                }()},
                    PictureCase{"WidthsNarrowCorridor", Widths,
                                [] {
                                  THoughSegmentSearch s = With(4, 3, 0);
                                  s.CorridorBins = 0;
                                  return s;
                                }()},
                    PictureCase{"CrossingWideCorridor", Crossing,
                                [] {
                                  THoughSegmentSearch s = With(2, 3, 1);
                                  s.CorridorBins = 4;
                                  return s;
                                }()}),
    [](const auto& info) { return std::string(info.param.name); });

// Seeds 100 to 111 vary the width, the strokes (1 to 4), the specks (0, 20 or 40 per mille) and
// MaxGap (0 to 2); odd seeds also set a band. The loop stops at the first failing seed.
TEST(HoughSegmentsAsPlain, ManyRandomPictures) {
  for (std::uint32_t seed = 100; seed < 112; seed++) {
    const TBitmap bmp =
        RandomPicture(seed, 32 + int(seed % 5) * 3, 28, 1 + int(seed % 4), int(seed % 3) * 20);
    THoughSegmentSearch s = With(3, 4, int(seed % 3));
    if (seed % 2) s.Band = {1000, 20};
    ExpectAsPlain(bmp, s, "seed " + std::to_string(seed));
    if (HasFailure()) return;
  }
}

// The corridor's width was chosen for this: a stroke 1, 2 or 3 pixels wide
// at any angle is one segment over its whole length.
TEST(FindHoughSegments, AStrokeUpToThreeWideIsOneSegment) {
  // Twelve angles from 0 to 165 degrees, each a stroke 90 long centred at (60, 60); the first end
  // must lie within 1.5 of the smaller endpoint.
  for (const double width : {1.0, 2.0, 3.0})
    for (int degrees = 0; degrees < 180; degrees += 15) {
      const double r = degrees * 3.14159265358979 / 180, c = std::cos(r), s = std::sin(r);
      TBitmap bmp = Uniform(120, 120, clWhite);
      Stroke(bmp, 60 - 45 * c, 60 - 45 * s, 60 + 45 * c, 60 + 45 * s, width);
      const std::vector<THoughSegment> found = Find(bmp, With(10, 10, 0));
      ASSERT_EQ(found.size(), 1u) << "width " << width << ", " << degrees << " degrees";
      EXPECT_NEAR(found[0].Length, 90, 3) << "width " << width << ", " << degrees << " degrees";
      const auto [x0, y0] = std::pair(60 - 45 * c, 60 - 45 * s);
      const auto [x1, y1] = std::pair(60 + 45 * c, 60 + 45 * s);
      const bool forward = std::pair(x0, y0) < std::pair(x1, y1);
      EXPECT_NEAR(found[0].X0, forward ? x0 : x1, 1.5) << width << ", " << degrees;
      EXPECT_NEAR(found[0].Y0, forward ? y0 : y1, 1.5) << width << ", " << degrees;
    }
}

// `segments` is the count expected; `missing` pixels lie between two dashes of 8.
struct GapCase {
  const char* name;
  int missing, maxGap;
  std::size_t segments;
  friend void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }
};

class HoughSegmentGaps : public testing::TestWithParam<GapCase> {};

// Two dashes of 8 pixels across, down and along the diagonal, `missing`
// pixels between them.
TEST_P(HoughSegmentGaps, AreBridgedUpToMaxGapMissingPixels) {
  const GapCase& c = GetParam();
  for (const auto& [dx, dy] :
       {std::pair(1, 0), std::pair(0, 1), std::pair(1, 1), std::pair(-1, 1)}) {
    TBitmap bmp = Uniform(40, 40, clWhite);
    for (int i = 0; i < 16 + c.missing; i++)
      if (i < 8 || i >= 8 + c.missing)
        bmp.SetPixel(dx < 0 ? 36 + i * dx : 2 + i * dx, 2 + i * dy, clBlack);
    const std::vector<THoughSegment> found = Find(bmp, With(3, 0, c.maxGap));
    ASSERT_EQ(found.size(), c.segments) << dx << ", " << dy;
    // A single segment holds all 16 pixels; when split, the first found holds one dash of 8.
    EXPECT_EQ(found[0].Pixels, c.segments == 1 ? 16 : 8) << dx << ", " << dy;
  }
}

INSTANTIATE_TEST_SUITE_P(Dashes, HoughSegmentGaps,
                         testing::Values(GapCase{"NoneMissing", 0, 0, 1},
                                         GapCase{"OneMissingNoGap", 1, 0, 2},
                                         GapCase{"OneMissingGapOne", 1, 1, 1},
                                         GapCase{"ThreeMissingGapThree", 3, 3, 1},
                                         GapCase{"FourMissingGapThree", 4, 3, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FindHoughSegments, KeepsARunWhoseEndsLieMinLengthApart) {
  // A column of 11 pixels: its ends are 10 apart.
  TBitmap bmp = Uniform(10, 20, clWhite);
  for (int y = 3; y <= 13; y++) bmp.SetPixel(4, y, clBlack);
  for (const auto& [minLength, kept] : {std::pair(10, 1u), std::pair(11, 0u)})
    EXPECT_EQ(Find(bmp, With(1, minLength, 0)).size(), kept) << minLength;
  const std::vector<THoughSegment> found = Find(bmp, With(1, 10, 0));
  ASSERT_EQ(found.size(), 1u);
  // Step 0 measures distance as x, so the column at x 4 lies at distance 4 with 11 votes.
  EXPECT_EQ(std::tuple(found[0].Step, found[0].Distance, found[0].Votes, found[0].Pixels),
            std::tuple(0, 4, 11, 11));
  EXPECT_EQ(std::tuple(found[0].X0, found[0].Y0, found[0].X1, found[0].Y1, found[0].Length),
            std::tuple(4.0, 3.0, 4.0, 13.0, 10.0));
}

TEST(FindHoughSegments, TellsAStrokeFromSpecksByHowFullItsRunIs) {
  // One pixel in four along a row, 15 over a length of 57 drawn pixels, and
  // a solid row of 50 below it.
  TBitmap bmp = Uniform(60, 10, clWhite);
  for (int x = 0; x < 60; x += 4) bmp.SetPixel(x, 2, clBlack);
  for (int x = 5; x < 55; x++) bmp.SetPixel(x, 7, clBlack);
  for (const auto& [fullness, kept] :
       {std::pair(0.0, 2u), std::pair(0.25, 2u), std::pair(0.3, 1u)}) {
    const std::vector<THoughSegment> found = Find(bmp, With(5, 10, 3, kEveryAngle, fullness));
    ASSERT_EQ(found.size(), kept) << fullness;
    // The row of 50 outvotes the 15 sparse pixels, so it comes first in every case.
    EXPECT_EQ(found[0].Pixels, 50) << "the solid row is strongest and always kept";
  }
}

TEST(FindHoughSegments, StopsAtCountAndAtTheVoteFloor) {
  const TBitmap bmp = Crossing();
  const std::vector<THoughSegment> every = Find(bmp, With(1, 3, 0));
  ASSERT_GE(every.size(), 3u);
  for (const std::int32_t count : {0, 1, 2}) {
    THoughSegmentSearch s = With(1, 3, 0);
    s.Count = count;
    const std::vector<THoughSegment> first = Find(bmp, s);
    ASSERT_EQ(first.size(), std::size_t(count));
    // A limited search must give a prefix of the unlimited one.
    for (std::size_t i = 0; i < first.size(); i++) EXPECT_TRUE(Same(first[i], every[i]));
  }
  const std::vector<THoughSegment> strong = Find(bmp, With(30, 3, 0));
  for (const THoughSegment& g : strong) EXPECT_GE(g.Votes, 30);
  EXPECT_LT(strong.size(), every.size());
}

TEST(FindHoughSegments, EmptyAndWhitePicturesHaveNone) {
  EXPECT_TRUE(Find(Uniform(20, 10, clWhite), With(1, 0, 0)).empty());
  // A 1x1 white picture with MinVotes 0 still has none, since a cell of no votes ends the search.
  EXPECT_TRUE(Find(Uniform(1, 1, clWhite), With(0, 0, 0)).empty());
  // A lone pixel forms a segment with both ends on it.
  const std::vector<THoughSegment> dot = Find(FromRows({"...", ".#.", "..."}), With(1, 0, 0));
  ASSERT_EQ(dot.size(), 1u);
  EXPECT_EQ(std::tuple(dot[0].X0, dot[0].Y0, dot[0].X1, dot[0].Y1, dot[0].Pixels),
            std::tuple(1.0, 1.0, 1.0, 1.0, 1));
}

// rows and cells give the shape of the counter passed to the search.
struct BadSearch {
  const char* name;
  THoughSegmentSearch search;
  std::size_t rows, cells;
  friend void PrintTo(const BadSearch& c, std::ostream* os) { *os << c.name; }
};

// A default search changed by one function, so each case breaks one rule.
THoughSegmentSearch Changed(void (*change)(THoughSegmentSearch&)) {
  THoughSegmentSearch s;
  change(s);
  return s;
}

class HoughSegmentRanges : public testing::TestWithParam<BadSearch> {};

// The counter is voted only when it has full size. Its copy must equal it after the ERangeError,
// so the ranges are checked before any count changes.
TEST_P(HoughSegmentRanges, AreCheckedBeforeAnyChange) {
  const BadSearch& c = GetParam();
  const TBitmap bmp = Crossing();
  THoughCounter counter(int(c.rows), int(c.cells));
  if (c.rows == kAngleSteps && c.cells == kDistanceBins)
    HoughVote(bmp, counter, RealTables().sin, RealTables().cos);
  const THoughCounter before = counter;
  EXPECT_THROW(FindHoughSegments(bmp, counter, RealTables().sin, RealTables().cos, c.search),
               ERangeError);
  EXPECT_TRUE(SameCounts(counter, before));
}

INSTANTIATE_TEST_SUITE_P(
    Searches, HoughSegmentRanges,
    testing::Values(
        BadSearch{"CountBelowMinusOne", Changed([](auto& s) { s.Count = -2; }), 1024, 1000},
        BadSearch{"NegativeMinVotes", Changed([](auto& s) { s.MinVotes = -1; }), 1024, 1000},
        BadSearch{"NegativeMinLength", Changed([](auto& s) { s.MinLength = -1; }), 1024, 1000},
        BadSearch{"NegativeMaxGap", Changed([](auto& s) { s.MaxGap = -1; }), 1024, 1000},
        BadSearch{"NegativeCorridor", Changed([](auto& s) { s.CorridorBins = -1; }), 1024, 1000},
        BadSearch{"CorridorTooWide",
                  Changed([](auto& s) { s.CorridorBins = kMostCorridorBins + 1; }), 1024, 1000},
        BadSearch{"NegativeFullness", Changed([](auto& s) { s.MinFullness = -0.1; }), 1024, 1000},
        BadSearch{"FullnessNotANumber", Changed([](auto& s) { s.MinFullness = std::nan(""); }),
                  1024, 1000},
        BadSearch{"BandPastTheSteps", Changed([](auto& s) {
                    s.Band = {0, 1024};
                  }),
                  1024, 1000},
        BadSearch{"BandBelowZero", Changed([](auto& s) {
                    s.Band = {-1, 5};
                  }),
                  1024, 1000},
        BadSearch{"CounterOfAnotherReach", THoughSegmentSearch{}, 1024, 999},
        BadSearch{"CounterOfTooFewRows", THoughSegmentSearch{}, 512, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

// Pixels that are red, as text rows.
std::vector<std::string> RedRows(const TBitmap& bmp) {
  std::vector<std::string> rows;
  for (int y = 0; y < bmp.Height(); y++) {
    std::string row;
    for (int x = 0; x < bmp.Width(); x++) row += bmp.Pixel(x, y) == clRed ? 'R' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Only the ends and the length are set; step, distance, votes and pixels stay 0, as drawing needs
// only the ends.
THoughSegment Between(double x0, double y0, double x1, double y1) {
  return {0, 0, 0, x0, y0, x1, y1, std::hypot(x1 - x0, y1 - y0), 0};
}

struct DrawCase {
  const char* name;
  THoughSegment segment;
  std::vector<std::string> red;
  friend void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }
};

class HoughSegmentDrawing : public testing::TestWithParam<DrawCase> {};

// The picture takes its size from the expected rows.
TEST_P(HoughSegmentDrawing, PaintsOnePixelAColumnAndOneARowBetweenTheEnds) {
  const DrawCase& c = GetParam();
  TBitmap bmp = Uniform(int(c.red[0].size()), int(c.red.size()), clWhite);
  const std::vector<THoughSegment> segments{c.segment};
  DrawHoughSegments(bmp, segments);
  EXPECT_EQ(RedRows(bmp), c.red);
}

INSTANTIATE_TEST_SUITE_P(
    Segments, HoughSegmentDrawing,
    testing::Values(
        DrawCase{"Across", Between(1, 1, 6, 1), {"........", ".RRRRRR.", "........"}},
        DrawCase{"Down", Between(2, 0.4, 2, 2), {"..R", "..R", "..R"}},
        DrawCase{"Steep", Between(0, 0, 2, 4), {"R...", "R...", ".R..", "..R.", "..R."}},
        DrawCase{"SubPixelEnds", Between(0.6, 0.2, 4.4, 1.8), {"RR...", "..RR."}},
        DrawCase{"OnePoint", Between(1.2, 0.8, 1.2, 0.8), {"...", ".R.", "..."}},
        DrawCase{"PastThePicture", Between(-5, -5, 10, 10), {"R...", ".R..", "..R.", "...R"}},
        DrawCase{"OutsideThePicture", Between(-9, 1, -2, 1), {"...", "..."}}),
    [](const auto& info) { return std::string(info.param.name); });

// A segment over the whole line paints what the line drawing paints.
TEST(DrawHoughSegments, AWholeRowOrDiagonalLooksLikeTheDrawnLine) {
  // Steps 0, 256, 512 and 768 with distances 13, 20, 13 and 0. One vote at the cell offset by
  // kDistanceOffset draws that single line, which the segment between its ends must match.
  for (const int step : {0, 256, 512, 768}) {
    TBitmap lines = Uniform(30, 30, clWhite), segments = lines;
    const int distance = step == 768 ? 0 : step == 256 ? 20 : 13;
    const THoughLineEnds ends =
        HoughLineEnds(30, 30, RealTables().sin, RealTables().cos, step, distance);
    ASSERT_TRUE(ends.Painted);
    THoughCounter counter = FullCounter();
    counter.Set(step, distance + kDistanceOffset, 1);
    DrawHoughLines(lines, lines, counter, RealTables().sin, RealTables().cos, 1);
    const std::vector<THoughSegment> one{Between(ends.From.X, ends.From.Y, ends.To.X, ends.To.Y)};
    DrawHoughSegments(segments, one);
    EXPECT_EQ(RedRows(segments), RedRows(lines)) << "step " << step;
  }
}

}  // namespace
