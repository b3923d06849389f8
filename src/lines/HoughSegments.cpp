// The segment search. Each pass takes the strongest cell's corridor of dark
// pixels and removes their votes, so the accumulator is that of the pixels
// not yet taken; the pixels are found by walking the line, not by scanning
// the picture, and the votes leave through the voting's own cell decision
// (VoteCell: double, the 80-bit definition near a cell boundary).
#include "lines/HoughSegments.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bitmap/Errors.hpp"
#include "lines/Hough.hpp"
#include "lines/HoughIndex.hpp"
#include "lines/HoughRounding.hpp"

using namespace hough_detail;

namespace {

void Require(bool holds, const std::string& what) {
  if (!holds) throw ERangeError("the segment search needs " + what);
}

void CheckSearch(const TBitmap& Bmp, const THoughCounter& Counter,
                 const THoughSegmentSearch& Search) {
  const auto number = [](std::int64_t v) { return std::to_string(v); };
  Require(Search.Count >= kEverySegment,
          "a count of -1 (every segment) or more, not " + number(Search.Count));
  Require(Search.MinVotes >= 0, "a vote floor of 0 or more, not " + number(Search.MinVotes));
  Require(Search.MinLength >= 0,
          "a shortest length of 0 or more pixels, not " + number(Search.MinLength));
  Require(Search.MaxGap >= 0, "a longest gap of 0 or more pixels, not " + number(Search.MaxGap));
  Require(Search.CorridorBins >= 0 && Search.CorridorBins <= kMostCorridorBins,
          "a corridor of 0 to " + number(kMostCorridorBins) + " bins either side, not " +
              number(Search.CorridorBins));
  Require(std::isfinite(Search.MinFullness) && Search.MinFullness >= 0,
          "a fullness of 0 or more pixels a pixel of length");
  const THoughBand& band = Search.Band;
  Require(band.First >= 0 && band.First < kAngleSteps && band.Last >= 0 && band.Last < kAngleSteps,
          "a band of steps within 0.." + number(kAngleSteps - 1) + ", not " + number(band.First) +
              ".." + number(band.Last));
  const THoughReach& reach = Search.Reach;
  Require(reach.Bins >= 1 && std::fabs(double(reach.Lowest)) <= kFloatBaseLimit &&
              reach.Bins <= kFloatBaseLimit,
          "a reach of 1 to 2^22 cells from within 2^22 of 0");
  Require(Counter.Rows() == kAngleSteps && Counter.Cells() == reach.Bins,
          "an accumulator of " + number(kAngleSteps) + " rows of the reach's " +
              number(reach.Bins) + " cells, not " + number(Counter.Rows()) + " of " +
              number(Counter.Cells()));
  Require(double(Bmp.Width()) + double(Bmp.Height()) < 0x1p21,
          "a picture below 2^21 pixels in width and height together");
}

// Wide enough for n times a sum of squares of coordinates below 2^21.
__extension__ typedef __int128 Wide;

constexpr std::size_t kBlock = 256;

// RowBase and FastCell, operation for operation, for a block of pixels. A
// fixed count (the caller pads the coordinates by a block) and conditions
// combined without short cuts leave the loop without a branch, which the
// compiler vectorises; the clone for AVX2 does four pixels at a time, with
// the same roundings.
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic"),
               target_clones("avx2", "default"))) void
FastCells(const std::int32_t* xs, const std::int32_t* ys, double cosD, double sinD, double offset,
          double margin, int bins, int* cells) {
  const double lowest = -margin, highest = bins + margin, top = bins + 2.0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    double u = double(xs[i]) * cosD + (double(ys[i]) * sinD + offset);
    const int off = int(u < lowest) | int(u > highest);
    u = u < -2.0 ? -2.0 : u;
    u = u > top ? top : u;
    const int whole = static_cast<int>(u);
    const double f = u - static_cast<double>(whole);
    const int clear = int(f > margin) & int(f < 1.0 - margin) & int(whole < bins);
    const int other = kNearHalf + off * (kOffAccumulator - kNearHalf);
    cells[i] = clear ? whole : other;
  }
}

struct Pixel {
  std::int32_t x, y;
  long double along;  // x sin - y cos, the position along the line
};

// What the search keeps between passes: which dark pixels are not yet
// taken, each held step's tables, its own copy of the counts, and each
// row's largest count as a bound (votes only leave, so a row whose count was
// touched since it was last read still has no cell above its bound). The
// taken pixels' votes leave a row of the copy only when the row is about to
// be read, in one pass over every pixel taken since it last was; Counter
// itself changes only at the end.
class SegmentSearch {
public:
  SegmentSearch(const TBitmap& Bmp, THoughCounter& Counter, const TTrigTable& SinTable,
                const TTrigTable& CosTable, const THoughSegmentSearch& Search)
      : counter_(Counter),
        work_(Counter),
        search_(Search),
        width_(Bmp.Width()),
        height_(Bmp.Height()),
        free_(std::size_t(Bmp.Width()) * std::size_t(Bmp.Height()), 0),
        bound_(kAngleSteps, std::uint16_t(0xFFFF)),
        dirty_(kAngleSteps, 1),
        applied_(kAngleSteps, 0) {
    for (int y = 0; y < height_; ++y) {
      const std::uint8_t* row = Bmp.ScanLine(y).data();
      for (int x = 0; x < width_; ++x) free_[Index(x, y)] = IsDarkPixel(row + 3 * std::size_t(x));
    }
    const auto bounded = [](long double v) { return std::isfinite(v) && std::fabs(v) <= 1; };
    fast_ = true;
    for (int a = 0; a < kAngleSteps; ++a) {
      const long double c = CosTable[std::size_t(a)], s = SinTable[std::size_t(a)];
      trig_.push_back({c, s, double(c), double(s)});
      fast_ = fast_ && bounded(c) && bounded(s);
      if (Search.Band.Holds(a)) steps_.push_back(a);
    }
    const double extent = double(width_) + double(height_);
    voteMargin_ = HalfMargin(extent, Search.Reach.Bins);
    // The distance's own error bound is HalfMargin's without a reach.
    distanceMargin_ = HalfMargin(extent, 0);
  }

  std::vector<THoughSegment> Run() {
    std::vector<THoughSegment> found;
    const auto full = [&] {
      return search_.Count != kEverySegment && std::int64_t(found.size()) >= search_.Count;
    };
    while (!full()) {
      const THoughLine line = Strongest();
      if (line.Votes == 0 || line.Votes < search_.MinVotes) break;
      std::vector<Pixel> taken = Corridor(line);
      if (taken.empty()) {
        // Only when Counter didn't hold the picture's votes: a count no
        // pixel is behind is dropped, so the search still moves on.
        work_.Set(line.Step, line.Distance - search_.Reach.Lowest, 0);
        dirty_[std::size_t(line.Step)] = 1;
        continue;
      }
      Take(taken);
      Split(line, taken, found);
    }
    if (search_.Count != kEverySegment && std::int64_t(found.size()) > search_.Count)
      found.resize(std::size_t(search_.Count));
    RemoveTakenVotes();
    return found;
  }

private:
  struct Trig {
    long double cosL, sinL;
    double cosD, sinD;
  };

  std::size_t Index(int x, int y) const { return std::size_t(y) * std::size_t(width_) + x; }

  // The first cell in angle-major order holding the largest count among the
  // held rows. The row with the first largest bound is read; when its count
  // still reaches its bound it beats every row after it and every row before
  // it, whose bounds are lower. Otherwise its bound comes down and the choice
  // is made again.
  THoughLine Strongest() {
    for (;;) {
      int best = -1;
      for (const int a : steps_)
        if (best < 0 || bound_[std::size_t(a)] > bound_[std::size_t(best)]) best = a;
      if (best < 0 || bound_[std::size_t(best)] == 0) return {0, 0, 0};
      const auto cells = work_.Row(best);
      if (dirty_[std::size_t(best)]) {
        CatchUp(best);
        bound_[std::size_t(best)] = *std::max_element(cells.begin(), cells.end());
        dirty_[std::size_t(best)] = 0;
        continue;
      }
      const std::uint16_t most = bound_[std::size_t(best)];
      const int k = int(std::find(cells.begin(), cells.end(), most) - cells.begin());
      return {best, k + search_.Reach.Lowest, most};
    }
  }

  // Whether the pixel's rounded distance at the step lies within the
  // corridor's bins of d.
  bool InCorridor(int x, int y, const Trig& t, int d) const {
    const int w = search_.CorridorBins;
    std::int64_t rounded;
    const double v = double(x) * t.cosD + double(y) * t.sinD;
    const double f = v - std::floor(v);
    if (fast_ && std::fabs(f - 0.5) > distanceMargin_) {
      rounded = std::int64_t(std::floor(v)) + (f > 0.5 ? 1 : 0);
    } else {
      const long double alongX = static_cast<long double>(x) * t.cosL;
      const long double alongY = static_cast<long double>(y) * t.sinL;
      rounded = RoundToInt32(alongX + alongY);
    }
    return rounded >= std::int64_t(d) - w && rounded <= std::int64_t(d) + w;
  }

  // The free dark pixels of the line's corridor, in order along the line
  // (the ties, which only steps 0 and 512 have, by column, then row). Each
  // column (or row, for a line nearer the upright) is looked at only where
  // the corridor crosses it, with a pixel to spare on either side for the
  // roundings.
  std::vector<Pixel> Corridor(const THoughLine& line) const {
    const Trig& t = trig_[std::size_t(line.Step)];
    const bool byColumns = std::fabs(t.sinD) >= std::fabs(t.cosD);
    const double across = byColumns ? t.sinD : t.cosD, along = byColumns ? t.cosD : t.sinD;
    const int lines = byColumns ? width_ : height_, span = byColumns ? height_ : width_;
    const double half = (search_.CorridorBins + 0.5) / std::fabs(across);
    std::vector<Pixel> taken;
    for (int i = 0; i < lines; ++i) {
      const double centre = (double(line.Distance) - double(i) * along) / across;
      const double low = std::max(0.0, std::floor(centre - half) - 1);
      const double high = std::min(double(span - 1), std::ceil(centre + half) + 1);
      for (int j = int(low); j <= int(high) && low <= high; ++j) {
        const int x = byColumns ? i : j, y = byColumns ? j : i;
        if (!free_[Index(x, y)] || !InCorridor(x, y, t, line.Distance)) continue;
        const long double alongX = static_cast<long double>(x) * t.sinL;
        const long double alongY = static_cast<long double>(y) * t.cosL;
        taken.push_back({x, y, alongX - alongY});
      }
    }
    std::sort(taken.begin(), taken.end(), [](const Pixel& p, const Pixel& q) {
      return std::tie(p.along, p.x, p.y) < std::tie(q.along, q.x, q.y);
    });
    return taken;
  }

  // The pixels leave the free ones; their votes leave the rows later.
  void Take(const std::vector<Pixel>& taken) {
    takenX_.resize(takenCount_);  // without the padding
    takenY_.resize(takenCount_);
    for (const Pixel& p : taken) {
      free_[Index(p.x, p.y)] = 0;
      takenX_.push_back(p.x);
      takenY_.push_back(p.y);
    }
    for (const int a : steps_) dirty_[std::size_t(a)] = 1;
    // A block from any pixel on stays within the coordinates.
    takenCount_ += taken.size();
    takenX_.resize(takenCount_ + kBlock, 0);
    takenY_.resize(takenCount_ + kBlock, 0);
  }

  // Row a of the copy without the votes of every pixel taken so far. The
  // cells are decided a block at a time in a loop without branches (which
  // the compiler may vectorise), FastCell's decision as VoteCell makes it,
  // and the few near a boundary by the definition after.
  void CatchUp(int a) {
    const Trig& t = trig_[std::size_t(a)];
    const auto row = work_.Row(a);
    const int bins = search_.Reach.Bins;
    int cells[kBlock];
    for (std::size_t from = applied_[std::size_t(a)]; from < takenCount_; from += kBlock) {
      const std::size_t n = std::min(kBlock, takenCount_ - from);
      const std::int32_t* xs = takenX_.data() + from;
      const std::int32_t* ys = takenY_.data() + from;
      if (fast_) {
        FastCells(xs, ys, t.cosD, t.sinD, -double(search_.Reach.Lowest) + 0.5, voteMargin_, bins,
                  cells);
      } else {
        std::fill_n(cells, n, kNearHalf);
      }
      for (std::size_t i = 0; i < n; ++i) {
        int c = cells[i];
        if (c == kNearHalf) {
          c = ExactCell(xs[i], ys[i], t.cosL, t.sinL, search_.Reach);
        }
        // A count already 0 is left so: Counter held other votes than Bmp's.
        if (c >= 0 && row[std::size_t(c)] > 0) --row[std::size_t(c)];
      }
    }
    applied_[std::size_t(a)] = takenCount_;
  }

  // Counter's held rows become the copy's, every row caught up: the
  // search's last passes read nearly every row, so little is left to do.
  void RemoveTakenVotes() {
    for (const int a : steps_) {
      CatchUp(a);
      const auto from = work_.Row(a);
      std::copy(from.begin(), from.end(), counter_.Row(a).begin());
    }
  }

  // The runs of the taken pixels, each kept one a segment.
  void Split(const THoughLine& line, const std::vector<Pixel>& taken,
             std::vector<THoughSegment>& found) const {
    const Trig& t = trig_[std::size_t(line.Step)];
    // Along the line, a drawn line's pixels lie 1 / perPixel apart.
    const long double perPixel = std::max(std::fabs(t.sinL), std::fabs(t.cosL));
    // Half a pixel over: the pixels of a corridor lie off the drawn line's.
    const long double longest = search_.MaxGap + 1.5L;
    std::size_t first = 0;
    for (std::size_t k = 1; k <= taken.size(); ++k) {
      if (k < taken.size() && (taken[k].along - taken[k - 1].along) * perPixel <= longest) continue;
      Keep(line, t, perPixel, taken.data() + first, taken.data() + k, found);
      first = k;
    }
  }

  void Keep(const THoughLine& line, const Trig& t, long double perPixel, const Pixel* begin,
            const Pixel* end, std::vector<THoughSegment>& found) const {
    const long double length = end[-1].along - begin->along;
    const auto n = std::int64_t(end - begin);
    // The outermost pixels' own distance, in integers: measured along the
    // found line, which may be tilted within its bin, a row of 10 pixels
    // would be a little less than 9 long.
    const std::int64_t dx = end[-1].x - begin->x, dy = end[-1].y - begin->y;
    if (dx * dx + dy * dy < std::int64_t(search_.MinLength) * search_.MinLength) return;
    if (double(n) < search_.MinFullness * double(length * perPixel + 1)) return;
    // The moments as exact integers, so the fit doesn't depend on the order
    // of the sums: n^2 times the covariances.
    Wide sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (const Pixel* p = begin; p != end; ++p) {
      sx += p->x;
      sy += p->y;
      sxx += Wide(p->x) * p->x;
      syy += Wide(p->y) * p->y;
      sxy += Wide(p->x) * p->y;
    }
    const Wide cxx = n * sxx - sx * sx, cyy = n * syy - sy * sy, cxy = n * sxy - sx * sy;
    double ux = t.sinD, uy = -t.cosD;  // the found line's direction, for a round blot
    if (cxy == 0 && cyy > cxx) {
      ux = 0;  // exactly, which the angle's cosine is not
      uy = 1;
    } else if (cxy != 0 || cxx != cyy) {
      const double angle = 0.5 * std::atan2(2 * double(cxy), double(cxx - cyy));
      ux = std::cos(angle);
      uy = std::sin(angle);
    }
    const double mx = double(sx) / double(n), my = double(sy) / double(n);
    const auto project = [&](const Pixel& p) {
      const double s = (p.x - mx) * ux + (p.y - my) * uy;
      return std::pair(mx + s * ux, my + s * uy);
    };
    auto from = project(*begin), to = project(end[-1]);
    if (to < from) std::swap(from, to);
    found.push_back({line.Step, line.Distance, line.Votes, from.first, from.second, to.first,
                     to.second, std::hypot(to.first - from.first, to.second - from.second),
                     int(n)});
  }

  THoughCounter& counter_;
  THoughCounter work_;
  const THoughSegmentSearch& search_;
  int width_, height_;
  std::vector<std::uint8_t> free_;  // a dark pixel not yet taken, in reading order
  std::vector<Trig> trig_;
  std::vector<int> steps_;  // the band's, increasing
  std::vector<std::uint16_t> bound_;
  std::vector<std::uint8_t> dirty_;  // the row's counts changed since its bound was read
  // The pixels taken, in the order taken, and a block of padding.
  std::vector<std::int32_t> takenX_, takenY_;
  std::size_t takenCount_ = 0;
  // Per row: how many of the pixels taken, the first ones, have had their
  // votes removed from it.
  std::vector<std::size_t> applied_;
  bool fast_;  // the tables' entries are within -1..1, which the double decisions need
  double voteMargin_, distanceMargin_;
};

// x rounded to the nearest whole number (halves to even) and cut to
// low..high, for a finite x.
int RoundedWithin(double v, int low, int high) {
  if (v <= low) return low;
  if (v >= high) return high;
  return int(std::nearbyint(v));
}

}  // namespace

std::vector<THoughSegment> FindHoughSegments(const TBitmap& Bmp, THoughCounter& Counter,
                                             const TTrigTable& SinTable, const TTrigTable& CosTable,
                                             const THoughSegmentSearch& Search) {
  CheckSearch(Bmp, Counter, Search);
  if (Search.Count == 0 || Bmp.Width() == 0 || Bmp.Height() == 0) return {};
  return SegmentSearch(Bmp, Counter, SinTable, CosTable, Search).Run();
}

void DrawHoughSegments(TBitmap& Bmp, std::span<const THoughSegment> Segments) {
  const int w = Bmp.Width(), h = Bmp.Height();
  if (w == 0 || h == 0) return;
  for (const THoughSegment& s : Segments) {
    if (!std::isfinite(s.X0) || !std::isfinite(s.Y0) || !std::isfinite(s.X1) ||
        !std::isfinite(s.Y1))
      continue;
    const double dx = s.X1 - s.X0, dy = s.Y1 - s.Y0;
    if (dx == 0 && dy == 0) {
      const double x = std::nearbyint(s.X0), y = std::nearbyint(s.Y0);
      if (x >= 0 && x < w && y >= 0 && y < h) Bmp.SetPixel(int(x), int(y), clRed);
      continue;
    }
    // One pixel a column, then one a row, as the lines are drawn; the
    // columns (rows) from the nearest to one end to the nearest to the other.
    if (dx != 0) {
      const int first = RoundedWithin(std::min(s.X0, s.X1), -1, w);
      const int last = RoundedWithin(std::max(s.X0, s.X1), -1, w);
      for (int x = std::max(first, 0); x <= std::min(last, w - 1); ++x) {
        const double y = std::nearbyint(s.Y0 + (x - s.X0) * (dy / dx));
        if (y >= 0 && y < h) Bmp.SetPixel(x, int(y), clRed);
      }
    }
    if (dy != 0) {
      const int first = RoundedWithin(std::min(s.Y0, s.Y1), -1, h);
      const int last = RoundedWithin(std::max(s.Y0, s.Y1), -1, h);
      for (int y = std::max(first, 0); y <= std::min(last, h - 1); ++y) {
        const double x = std::nearbyint(s.X0 + (y - s.Y0) * (dx / dy));
        if (x >= 0 && x < w) Bmp.SetPixel(int(x), y, clRed);
      }
    }
  }
}
