// The overflow replay: where the plain loop would have raised, and the
// counts it would have left.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "bitmap/Errors.hpp"
#include "lines/HoughVoteShared.hpp"

namespace hough_detail {

namespace {

struct FailingVote {
  std::size_t pixel;  // in reading order
  std::int32_t x, y;
  int step;
};

// Where the plain loop would fail: the first dark pixel (in reading order)
// whose vote at some step lifts a cell past 65535, and the first such step
// of that pixel. Only steps that overflowed in the fast run are replayed,
// from the counts before voting.
FailingVote FirstOverflow(const TBitmap& Bmp, const std::vector<std::uint16_t>& before,
                          const std::vector<char>& overflowed, const std::vector<StepTrig>& trig,
                          double margin, const THoughReach& reach) {
  FailingVote first{SIZE_MAX, 0, 0, 0};
  const std::size_t bins = std::size_t(reach.Bins);
  std::vector<std::uint32_t> counts(bins);
  for (std::size_t a = 0; a < overflowed.size(); ++a) {
    if (!overflowed[a]) continue;
    const StepTrig& t = trig[a];
    std::copy_n(before.begin() + std::ptrdiff_t(a * bins), bins, counts.begin());
    // Only an earlier pixel than the failure known so far can change it; the
    // same pixel at a later step can't.
    std::size_t pixel = 0;
    for (int y = 0; y < Bmp.Height() && pixel < first.pixel; ++y) {
      const auto row = Bmp.ScanLine(y);
      for (int x = 0; x < Bmp.Width() && pixel < first.pixel; ++x) {
        if (!IsDarkPixel(row.data() + 3 * std::size_t(x))) continue;
        const int c = VoteCell(x, y, t.cosD, t.sinD, t.cosL, t.sinL, margin, reach);
        if (c >= 0 && ++counts[std::size_t(c)] > kMaxCount) first = {pixel, x, y, int(a)};
        ++pixel;
      }
    }
  }
  return first;
}

}  // namespace

void ReplayToOverflow(const TBitmap& Bmp, THoughCounter& Counter,
                      const std::vector<std::uint16_t>& before, const std::vector<char>& overflowed,
                      const std::vector<StepTrig>& trig, double margin, const THoughReach& reach) {
  // The plain loop stops at its first failing vote, with every earlier pixel
  // voted at all steps and the failing pixel at the steps before the failing
  // one; that is the state left here too.
  const FailingVote failing = FirstOverflow(Bmp, before, overflowed, trig, margin, reach);
  const std::size_t bins = std::size_t(reach.Bins);
  for (int a = 0; a < Counter.Rows(); ++a)
    std::copy_n(before.begin() + std::ptrdiff_t(std::size_t(a) * bins), bins,
                Counter.Row(a).begin());
  const DarkPixels px = Collect(Bmp, failing.pixel);
  VoteFast(px, Counter, trig, margin, reach);  // can't overflow: all before the failure
  for (int a = 0; a < failing.step; ++a) {
    const StepTrig& t = trig[std::size_t(a)];
    const int c = VoteCell(failing.x, failing.y, t.cosD, t.sinD, t.cosL, t.sinL, margin, reach);
    if (c >= 0) ++Counter.Row(a)[std::size_t(c)];
  }
  throw EIntOverflow();
}

}  // namespace hough_detail
