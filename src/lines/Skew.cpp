#include "lines/Skew.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <utility>
#include <vector>

#include "machine/Threads.hpp"

namespace {

constexpr int kLight = 7 * 192, kDark = 7 * 64;

// The darkness of a page or of a reduced copy, a cell a pixel or a square of
// them, stored a column at a time so that a column is added to a projection
// in one contiguous run.
struct TCountGrid {
  int width = 0, height = 0;
  int most = 0;  // the largest value a cell can have
  std::vector<std::int16_t> counts;
  std::int16_t* Column(int x) { return counts.data() + std::size_t(x) * height; }
  const std::int16_t* Column(int x) const { return counts.data() + std::size_t(x) * height; }
  // Whether a projection's bins can be 16 bits wide, twice as many to an
  // instruction as 32.
  bool NarrowBins() const { return std::int64_t(width) * most <= INT16_MAX; }
  // The rows [first[x], last[x]) of column x hold every cell that isn't 0.
  std::vector<int> first, last;
  std::int64_t dark = 0;  // the sum of the cells
};

void FindExtents(TCountGrid& g) {
  g.first.assign(std::size_t(g.width), 0);
  g.last.assign(std::size_t(g.width), 0);
  g.dark = 0;
  for (int x = 0; x < g.width; ++x) {
    const std::int16_t* c = g.Column(x);
    int a = 0, b = g.height;
    while (a < b && c[a] == 0) ++a;
    while (b > a && c[b - 1] == 0) --b;
    g.first[x] = a;
    g.last[x] = b;
    for (int y = a; y < b; ++y) g.dark += c[y];
  }
}

// Rows of cells count less towards the top and bottom of the page, down to
// nothing at the edge: a picture dark up to its edge (a photograph, noise)
// otherwise projects as a block whose two sharp ends at 0 degrees outweigh
// everything inside it.
constexpr int kFullWeight = 8;
int RowWeight(int y, int height) {
  const int taper = std::max(1, height / 10);
  const int fromEdge = std::min(y, height - 1 - y);
  return fromEdge >= taper ? kFullWeight : (fromEdge * kFullWeight + taper - 1) / taper;
}

// How dark a pixel is, 0 to kFullWeight: 0 from 2R + 4G + B = 7 x 192 up
// (paper, and the noise on it), kFullWeight from 7 x 64 down, in between in
// proportion, so that an edge the scan shades keeps where it lies within its
// pixel. Tabled for every level 2R + 4G + B, times each row weight.
struct TDarknessTables {
  std::uint8_t of[kFullWeight + 1][7 * 255 + 1];
  TDarknessTables() {
    for (int w = 0; w <= kFullWeight; ++w)
      for (int level = 0; level <= 7 * 255; ++level) {
        const int d = std::clamp((kLight - level) * kFullWeight / (kLight - kDark), 0, kFullWeight);
        of[w][level] = std::uint8_t((d * w + kFullWeight / 2) / kFullWeight);
      }
  }
};

// A cell a pixel, each as dark as the pixel times its row's weight.
TCountGrid CountDark(const TBitmap& page) {
  static const TDarknessTables tables;
  TCountGrid g;
  g.width = page.Width();
  g.height = page.Height();
  g.most = kFullWeight;
  g.counts.resize(std::size_t(g.width) * g.height);
  // Eight rows at a time, so that each column gets 16 bytes in one go.
  constexpr int kBlock = 8;
  std::vector<std::uint8_t> rows(std::size_t(g.width) * kBlock);
  for (int y0 = 0; y0 < g.height; y0 += kBlock) {
    const int n = std::min(kBlock, g.height - y0);
    for (int i = 0; i < n; ++i) {
      const std::uint8_t* table = tables.of[RowWeight(y0 + i, g.height)];
      const std::uint8_t* p = page.ScanLine(y0 + i).data();
      std::uint8_t* out = rows.data() + std::size_t(i) * g.width;
      for (int x = 0; x < g.width; ++x, p += 3) out[x] = table[2 * p[2] + 4 * p[1] + p[0]];
    }
    for (int x = 0; x < g.width; ++x) {
      std::int16_t* cell = g.Column(x) + y0;
      for (int i = 0; i < n; ++i) cell[i] = rows[std::size_t(i) * g.width + x];
    }
  }
  FindExtents(g);
  return g;
}

// Sums of 2 x 2 cells, halved.
TCountGrid Halve(const TCountGrid& g) {
  TCountGrid h;
  h.width = (g.width + 1) / 2;
  h.height = (g.height + 1) / 2;
  h.most = 2 * g.most;
  h.counts.resize(std::size_t(h.width) * h.height);
  // Halved, so that the cells stay within 16 bits with room for their sums.
  for (int x = 0; x < h.width; ++x) {
    const std::int16_t* a = g.Column(2 * x);
    const std::int16_t* b = 2 * x + 1 < g.width ? g.Column(2 * x + 1) : nullptr;
    std::int16_t* out = h.Column(x);
    for (int y = 0; y < h.height; ++y) {
      int sum = a[2 * y] + (b ? b[2 * y] : 0);
      if (2 * y + 1 < g.height) sum += a[2 * y + 1] + (b ? b[2 * y + 1] : 0);
      out[y] = std::int16_t((sum + 1) / 2);
    }
  }
  FindExtents(h);
  return h;
}

// A fixed number from 0 to 1, a hash of n.
double Uniform(std::uint32_t n) {
  std::uint32_t h = n * 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  h ^= h >> 13;
  return h / 4294967296.0;
}

// A fixed offset from -1 to 1 cell for column x, most often near 0 (the sum
// of two uniform ones), added to the column's shear before it is rounded to
// whole cells. With it the rounding moves the columns by the same spread,
// a quarter of a cell squared, whatever the angle: without it the columns'
// rounding errors all vanish at 0 degrees, and a page looks sharper there
// than at any angle near it, most of all one drawn on the pixel grid.
double Dither(int x) {
  return Uniform(2 * std::uint32_t(x)) + Uniform(2 * std::uint32_t(x) + 1) - 1;
}

// out[y] += in[y] for y in [first, last): one column of cells added to a
// projection. The caller guarantees that out[first, last) lies inside the
// projection and that its bins hold the sums (TCountGrid::NarrowBins for
// 16-bit ones).
void AddColumn(std::int32_t* out, const std::int16_t* in, int first, int last) {
  for (int y = first; y < last; ++y) out[y] += in[y];
}

void AddColumn(std::int16_t* out, const std::int16_t* in, int first, int last) {
  int y = first;
  for (; y + 8 <= last; y += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + y));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + y));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y), _mm_add_epi16(a, b));
  }
  for (; y < last; ++y) out[y] = std::int16_t(out[y] + in[y]);
}

// The page's halves are projected apart: where the rows of two columns of
// text don't line up, the sum of their projections is sharpest where the
// rows of one fall just beside those of the other, a little off the skew.
constexpr int kStrips = 2;

// How sharply the dark cells' projection along lines at `degrees` changes
// from bin to bin: the sum of the squared differences of neighbouring bins,
// with each column sheared by x tan(a) to a whole number of cells.
// *energy becomes the sum of the squares of the projections' bins.
template <typename Bin>
double Sharpness(const TCountGrid& g, double degrees, std::vector<Bin>& bins, double* energy) {
  const double slope = std::tan(degrees * std::numbers::pi / 180);
  const double cx = (g.width - 1) / 2.0;
  const int reach = int(std::ceil(std::abs(slope) * (cx + 1))) + 3;
  const int length = g.height + 2 * reach;
  std::int64_t sum = 0;
  double squares = 0;
  for (int strip = 0; strip < kStrips; ++strip) {
    bins.assign(std::size_t(length), 0);
    for (int x = strip * g.width / kStrips; x < (strip + 1) * g.width / kStrips; ++x) {
      if (g.first[x] == g.last[x]) continue;
      const long shift = std::lround((x - cx) * slope + Dither(x));
      AddColumn(bins.data() + reach + shift, g.Column(x), g.first[x], g.last[x]);
    }
    for (int k = 1; k < length; ++k) {
      const std::int64_t d = std::int64_t(bins[k]) - bins[k - 1];
      sum += d * d;
      squares += double(bins[k]) * bins[k];
    }
  }
  *energy = squares;
  return double(sum);
}

// A projection's bins, kept from one angle to the next.
struct TBins {
  std::vector<std::int16_t> narrow;
  std::vector<std::int32_t> wide;
  double energy = 0;  // the sum of the squares of the last projection's bins
  double Sharpness(const TCountGrid& g, double degrees) {
    return g.NarrowBins() ? ::Sharpness(g, degrees, narrow, &energy)
                          : ::Sharpness(g, degrees, wide, &energy);
  }
};

// The best of the angles from `from` to `to` in `step`s, moved to the top of
// the parabola through it and its neighbours; `values` gets every angle's
// sharpness when given.
double BestOf(const TCountGrid& g, double from, double to, double step,
              std::vector<double>* values = nullptr) {
  from = std::max(from, -kLargestSkew);
  to = std::min(to, kLargestSkew);
  const int n = int(std::floor((to - from) / step + 1e-9)) + 1;
  std::vector<double> v(static_cast<std::size_t>(n));
  // Each angle is a projection of the whole grid: a band of 16 is worth a thread.
  const int bands = BandsFor(double(n), 16, kMostMemoryBands);
  ForBands(bands, [&](int band) {
    TBins bins;
    for (int i = band; i < n; i += bands) v[i] = bins.Sharpness(g, from + i * step);
  });
  const int best = int(std::max_element(v.begin(), v.end()) - v.begin());
  double shift = 0;
  if (best > 0 && best < n - 1) {
    const double bend = v[best - 1] - 2 * v[best] + v[best + 1];
    if (bend < 0) shift = std::clamp(0.5 * (v[best - 1] - v[best + 1]) / bend, -0.5, 0.5);
  }
  if (values) *values = std::move(v);
  return std::clamp(from + (best + shift) * step, -kLargestSkew, kLargestSkew);
}

// The top of the sharpness around `centre`: the vertex of the parabola
// fitted by least squares to the angles within `half` of it in `step`s,
// fitted again around that vertex, since the peak is only symmetric, not a
// parabola, and a window off its centre pulls the vertex towards its own.
// The rounding of the shears makes the sharpness rough at this scale; the
// fit goes by the shape of the whole peak.
double Refine(const TCountGrid& g, double centre, double half, double step) {
  const int n = int(std::lround(half / step));
  std::vector<double> v(static_cast<std::size_t>(2 * n + 1));
  for (int round = 0; round < 2; ++round) {
    const int bands = BandsFor(double(2 * n + 1), 4, kMostMemoryBands);
    ForBands(bands, [&](int band) {
      TBins bins;
      for (int i = band; i <= 2 * n; i += bands) v[i] = bins.Sharpness(g, centre + (i - n) * step);
    });
    // Sums for the normal equations of v = a t^2 + b t + c, t in steps.
    double s0 = 0, s2 = 0, s4 = 0, sv = 0, stv = 0, st2v = 0;
    for (int i = 0; i <= 2 * n; ++i) {
      const double t = i - n;
      s0 += 1, s2 += t * t, s4 += t * t * t * t;
      sv += v[i], stv += t * v[i], st2v += t * t * v[i];
    }
    const double b = stv / s2;
    const double a = (s0 * st2v - s2 * sv) / (s0 * s4 - s2 * s2);
    double top = double(std::max_element(v.begin(), v.end()) - v.begin()) - n;
    if (a < 0 && std::abs(-b / (2 * a)) <= n) top = -b / (2 * a);
    centre = std::clamp(centre + top * step, -kLargestSkew, kLargestSkew);
  }
  return centre;
}

// The search goes from coarse to fine, each pass within halfWidth degrees of
// the angle the one before found, in steps of `step` degrees, on the page
// reduced `reduction` times on a side (a power of two). A pass costs about its
// angles times its cells, so the whole range is searched on the smallest copy
// and only a few angles on the page itself. Every pass but the last takes the
// best of its angles; the last fits the top of the peak (Refine), where the
// rounding of the shears makes single angles rough.
struct TSearchPass {
  int reduction;
  double halfWidth;
  double step;
};
constexpr TSearchPass kPasses[] = {
    // Every angle from the start, which is 0.
    {4, kLargestSkew, 0.5},
    // A little more than a coarse step on either side, so that the peak is
    // inside even when the coarse copy's best is a step off it.
    {2, 0.6, 0.05},
    // Two of the middle pass's steps on either side, in steps fine enough
    // for the fit to see the peak's shape.
    {1, 0.1, 0.02},
};

// The skew's confidence is judged on the page halved, whose twelve and one
// projections cost a quarter of the page's and still keep rows a few pixels
// apart.
constexpr int kJudgedReduction = 2;

constexpr bool ReductionsArePowersOfTwo() {
  for (const TSearchPass& pass : kPasses)
    if (!std::has_single_bit(unsigned(pass.reduction))) return false;
  return std::has_single_bit(unsigned(kJudgedReduction));
}
static_assert(ReductionsArePowersOfTwo(), "the grids are the page halved again and again");

constexpr int LargestReduction() {
  int most = kJudgedReduction;
  for (const TSearchPass& pass : kPasses) most = std::max(most, pass.reduction);
  return most;
}
constexpr int kLargestReduction = LargestReduction();

// The angles the sharpness at the skew is held against: spread evenly over
// the whole range so that most lie far from any skew, and off 0 and the
// other round angles, where most pages' rows lie and where a picture drawn on
// the pixel grid is sharp whatever its skew. Their median counts, so that the
// one or two that fall near the skew or along a table's columns don't.
constexpr int kSpreadAngles = 12;
constexpr double kSpreadStep = 2 * kLargestSkew / kSpreadAngles;
constexpr double kSpreadOffset = 2.6;

// The skew's sharpness as a multiple of that median: up to 1.5, as much as
// the best angle of noise or of a photograph stands out, nothing to go by;
// from 2.5 on, rows that stand out clearly.
constexpr double kStandsOutFrom = 1.5, kStandsOutFully = 2.5;

// The skew's sharpness over the energy of its projection, how quickly the
// projection changes for its size: up to 0.0045, as slowly as the large
// dark areas of a photograph; from twice that on, as quickly as rows of text
// or rules.
constexpr double kQuickFrom = 0.0045, kQuickFully = 0.009;

// 0 up to `from`, 1 from `to` on, in proportion between.
double Ramp(double value, double from, double to) {
  return std::clamp((value - from) / (to - from), 0.0, 1.0);
}

}  // namespace

TSkew FindSkew(const TBitmap& Page) {
  if (Page.Width() < 8 || Page.Height() < 8) return {};
  TCountGrid page = CountDark(Page);
  if (page.dark < 64) return {};
  // grids[k], the page reduced 2^k times on a side.
  std::vector<TCountGrid> grids;
  grids.push_back(std::move(page));
  while ((1 << (grids.size() - 1)) < kLargestReduction) grids.push_back(Halve(grids.back()));
  const auto reduced = [&grids](int reduction) -> const TCountGrid& {
    return grids[std::size_t(std::countr_zero(unsigned(reduction)))];
  };
  double degrees = 0;
  for (std::size_t i = 0; i < std::size(kPasses); ++i) {
    const TSearchPass& pass = kPasses[i];
    const TCountGrid& g = reduced(pass.reduction);
    degrees = i + 1 < std::size(kPasses)
                  ? BestOf(g, degrees - pass.halfWidth, degrees + pass.halfWidth, pass.step)
                  : Refine(g, degrees, pass.halfWidth, pass.step);
  }
  // Two things make a skew believable. The sharpness at it stands out of that
  // at angles spread over the whole range, most of them far from it: not so
  // with noise. And it is high for the amount of dark in the projection: rows
  // of text or rules go from dark to light and back every few pixels, where
  // the large dark areas of a photograph change slowly.
  const TCountGrid& judged = reduced(kJudgedReduction);
  TBins bins;
  std::vector<double> spread;
  for (int i = 0; i < kSpreadAngles; ++i)
    spread.push_back(bins.Sharpness(judged, -kLargestSkew + kSpreadStep * i + kSpreadOffset));
  std::nth_element(spread.begin(), spread.begin() + spread.size() / 2, spread.end());
  const double median = spread[spread.size() / 2];
  const double sharpness = bins.Sharpness(judged, degrees);
  const double energy = bins.energy;
  if (median <= 0 || energy <= 0) return {};
  const double standsOut = Ramp(sharpness / median, kStandsOutFrom, kStandsOutFully);
  const double quickness = Ramp(sharpness / energy, kQuickFrom, kQuickFully);
  const double confidence = standsOut * quickness;
  if (confidence <= 0) return {};
  return {degrees, confidence};
}
