// Line detection against OpenCV's cv::HoughLines, the whole line command
// against its own voting, and the voting on one core against a floor of one
// increment a vote. The plain reference of the tests checks our counts and
// pixels once per picture, and OpenCV's strongest lines are checked against
// our counts, before any timing.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "HoughReference.hpp"
#include "bitmap/WordArray.hpp"
#include "commands/ImageCommands.hpp"
#include "formats/PictureFile.hpp"
#include "lines/Hough.hpp"
#include "lines/HoughIndex.hpp"
#include "lines/HoughVoteShared.hpp"
#include "machine/Threads.hpp"

namespace {

void Darken(TBitmap& b, int x, int y) {
  std::uint8_t* p = b.ScanLine(y).data() + 3 * std::size_t(x);
  p[0] = p[1] = p[2] = 0;
}

TBitmap White(int w, int h) {
  TBitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y) std::fill(b.ScanLine(y).begin(), b.ScanLine(y).end(), 255);
  return b;
}

// Thin straight lines end to end across the picture, then noise pixels up to
// the wanted share of dark pixels: something like an edge map.
TBitmap LinesAndNoise(int w, int h, double dark, std::uint64_t seed) {
  bench::Noise rnd(seed);
  TBitmap b = White(w, h);
  const int lines = std::max(4, int(dark * 0.3 * double(h)));  // about 30 % of the dark pixels
  for (int i = 0; i < lines; ++i) {
    const double x0 = rnd.Between(0, w - 1), y0 = rnd.Between(0, h - 1);
    const double x1 = rnd.Between(0, w - 1), y1 = rnd.Between(0, h - 1);
    const int n = int(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
    for (int k = 0; k < n; ++k) {
      const double t = double(k) / n;
      Darken(b, int(x0 + t * (x1 - x0)), int(y0 + t * (y1 - y0)));
    }
  }
  const std::uint32_t noise = std::uint32_t(dark * 0.7 * 4294967296.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (rnd.Next() < noise) Darken(b, x, y);
  return b;
}

// A smooth random field (bilinear between random values on a 32-pixel grid),
// dark where it is below the level that makes the given share dark.
TBitmap SmoothField(int w, int h, double dark, std::uint64_t seed) {
  bench::Noise rnd(seed);
  constexpr int kCell = 32;
  const int gw = w / kCell + 2, gh = h / kCell + 2;
  std::vector<float> grid(std::size_t(gw) * std::size_t(gh));
  for (float& g : grid) g = float(rnd.Next() % 1000);
  std::vector<float> field(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int gx = x / kCell, gy = y / kCell;
      const float fx = float(x % kCell) / kCell, fy = float(y % kCell) / kCell;
      const auto at = [&](int i, int j) {
        return grid[std::size_t(j) * std::size_t(gw) + std::size_t(i)];
      };
      const float top = at(gx, gy) * (1 - fx) + at(gx + 1, gy) * fx;
      const float bottom = at(gx, gy + 1) * (1 - fx) + at(gx + 1, gy + 1) * fx;
      field[std::size_t(y) * std::size_t(w) + std::size_t(x)] = top * (1 - fy) + bottom * fy;
    }
  std::vector<float> sorted = field;
  const std::size_t cut = std::size_t(dark * double(sorted.size()));
  std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(cut), sorted.end());
  const float level = sorted[cut];
  TBitmap b = White(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (field[std::size_t(y) * std::size_t(w) + std::size_t(x)] < level) Darken(b, x, y);
  return b;
}

// Each dark pixel independently, for the scale table.
TBitmap Scattered(int w, int h, double dark, std::uint64_t seed) {
  bench::Noise rnd(seed);
  TBitmap b = White(w, h);
  const std::uint32_t p = std::uint32_t(dark * 4294967296.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (rnd.Next() < p) Darken(b, x, y);
  return b;
}

struct Picture {
  TBitmap bmp;
  cv::Mat edges;  // OpenCV's input: 255 at every dark pixel
  long long dark = 0;
};

Picture Make(TBitmap bmp) {
  Picture p;
  p.edges = cv::Mat::zeros(bmp.Height(), bmp.Width(), CV_8UC1);
  for (int y = 0; y < bmp.Height(); ++y) {
    const std::uint8_t* row = bmp.ScanLine(y).data();
    for (int x = 0; x < bmp.Width(); ++x)
      if (IsDarkPixel(row + 3 * x)) {
        p.edges.at<std::uint8_t>(y, x) = 255;
        ++p.dark;
      }
  }
  p.bmp = std::move(bmp);
  return p;
}

// On a picture at most this wide and high every distance x cos + y sin lies
// within sqrt(2) * 352 < 498 of 0, so every vote lands in -500..499: our
// voting skips nothing that cv::HoughLines counts.
constexpr int kEqualWorkSide = 353;

// The edge map of a sample photograph ("rocket-edges"), or its top-left
// kEqualWorkSide square ("rocket-edges-353"); the samples are read from
// LINEFINDER_SAMPLES, by default ../shared/samples. Empty when missing.
TBitmap SampleEdges(const std::string& name) {
  const std::string samples = bench::SamplesFolder();
  const std::string photo = name.substr(0, name.find('-'));
  TBitmap edges;
  try {
    edges = EdgesCommand(LoadPictureFile(samples + "/" + photo + ".bmp"));
  } catch (const std::exception&) {
    return TBitmap();
  }
  if (!name.ends_with("-353")) return edges;
  TBitmap crop = White(kEqualWorkSide, kEqualWorkSide);
  for (int y = 0; y < kEqualWorkSide; ++y)
    std::copy_n(edges.ScanLine(y).begin(), 3 * kEqualWorkSide, crop.ScanLine(y).begin());
  return crop;
}

// The rocket photograph scaled up to a 4000 x 3000 picture (bilinear, pixel
// centres at whole coordinates), as a camera would take it, then its edge
// map: most of its lines lie beyond distance 499.
TBitmap LargeRocketEdges() {
  const std::string samples = bench::SamplesFolder();
  TBitmap small;
  try {
    small = LoadPictureFile(samples + "/rocket.bmp");
  } catch (const std::exception&) {
    return TBitmap();
  }
  constexpr int kW = 4000, kH = 3000;
  TBitmap large = White(kW, kH);
  const double sx = double(small.Width() - 1) / (kW - 1),
               sy = double(small.Height() - 1) / (kH - 1);
  for (int y = 0; y < kH; ++y) {
    const double fy = y * sy;
    const int y0 = std::min(int(fy), small.Height() - 2);
    const double ty = fy - y0;
    const std::uint8_t* r0 = small.ScanLine(y0).data();
    const std::uint8_t* r1 = small.ScanLine(y0 + 1).data();
    std::uint8_t* out = large.ScanLine(y).data();
    for (int x = 0; x < kW; ++x) {
      const double fx = x * sx;
      const int x0 = std::min(int(fx), small.Width() - 2);
      const double tx = fx - x0;
      for (int c = 0; c < 3; ++c) {
        const std::size_t a = 3 * std::size_t(x0) + std::size_t(c), b = a + 3;
        const double top = r0[a] * (1 - tx) + r0[b] * tx;
        const double bottom = r1[a] * (1 - tx) + r1[b] * tx;
        out[3 * std::size_t(x) + std::size_t(c)] =
            std::uint8_t(std::lround(top * (1 - ty) + bottom * ty));
      }
    }
  }
  return EdgesCommand(large);
}

// A picture's name, and ":all" after it for every distance of the picture
// instead of the designed -500..499.
std::string PictureOf(const std::string& name) { return name.substr(0, name.find(':')); }
bool EveryDistance(const std::string& name) { return name.ends_with(":all"); }

const Picture& Named(const std::string& full) {
  static std::map<std::string, Picture> pictures;
  const std::string name = PictureOf(full);
  auto it = pictures.find(name);
  if (it == pictures.end()) {
    TBitmap b = name == "rocket-4000x3000-edges"           ? LargeRocketEdges()
                : name.find("-edges") != std::string::npos ? SampleEdges(name)
                : name == "1024-5%"                        ? LinesAndNoise(1024, 1024, 0.05, 11)
                : name == "2048-5%"                        ? LinesAndNoise(2048, 2048, 0.05, 12)
                : name == "353-5%"  ? LinesAndNoise(kEqualWorkSide, kEqualWorkSide, 0.05, 14)
                : name == "353-40%" ? SmoothField(kEqualWorkSide, kEqualWorkSide, 0.40, 15)
                                    : SmoothField(1024, 1024, 0.40, 13);
    it = pictures.emplace(name, Make(std::move(b))).first;
  }
  return it->second;
}

std::int64_t Pixels(const TBitmap& b) { return std::int64_t(b.Width()) * b.Height(); }

THoughReach ReachOf(const std::string& name) {
  const TBitmap& b = Named(name).bmp;
  return EveryDistance(name) ? WholePictureReach(b.Width(), b.Height()) : kDesignedReach;
}

THoughCounter OurVotes(const TBitmap& bmp, const THoughReach& reach = kDesignedReach) {
  THoughCounter counter;
  TTrigTable s, c;
  InitHough(counter, s, c, reach);
  HoughVote(bmp, counter, s, c, reach);
  return counter;
}

// Our counts, and the whole command's picture and lines, equal the plain
// reference's. Slow (the reference reads every pixel through Pixel() at
// every step), so once per picture.
struct Checked {
  bool votes, command;
};

const Checked& Check(const std::string& name) {
  static std::map<std::string, Checked> done;
  auto it = done.find(name);
  if (it != done.end()) return it->second;
  const TBitmap& bmp = Named(name).bmp;
  const THoughReach reach = ReachOf(name);
  TTrigTable s, c;
  ref::MakeTables(s, c);
  TWordMatrix want(kAngleSteps, reach.Bins);
  ref::Vote(bmp, want, s, c, reach.Lowest);
  const THoughCounter got = OurVotes(bmp, reach);
  bool votes = true;
  for (int a = 0; a < kAngleSteps && votes; ++a)
    votes = std::equal(got.Row(a).begin(), got.Row(a).end(), want.Row(a).begin());

  TBitmap wantPicture;
  wantPicture.Assign(bmp);
  std::vector<THoughLine> wantLines, gotLines;
  ref::Draw(wantPicture, wantPicture, want, s, c, kLinesToDraw, &wantLines, reach.Lowest);
  const TBitmap gotPicture =
      LinesCommand(bmp, &gotLines, kLinesToDraw, nullptr,
                   EveryDistance(name) ? TDistances::All : TDistances::Designed);
  const bool sameLines =
      std::equal(gotLines.begin(), gotLines.end(), wantLines.begin(), wantLines.end(),
                 [](const THoughLine& a, const THoughLine& b) {
                   return a.Step == b.Step && a.Distance == b.Distance && a.Votes == b.Votes;
                 });
  return done.emplace(name, Checked{votes, gotPicture == wantPicture && sameLines}).first->second;
}

// OpenCV's strongest lines, with their votes (a Vec3f output), against our
// counts: at each of its kPeerLines strongest lines within -500..499 our
// accumulator must hold a count within 2 % of its votes, in the same cell.
// OpenCV rounds each distance from single-precision tables, so pixels of a
// line lying near a half-way distance may land in the next cell; the largest
// difference found is reported as a counter.
constexpr int kPeerLines = 10;
constexpr double kPeerTolerance = 0.02;

struct PeerCheck {
  bool agrees;
  double worstPercent;  // the largest |ours - theirs| / theirs among the lines
};

const PeerCheck& CheckPeer(const std::string& name) {
  static std::map<std::string, PeerCheck> done;
  if (auto it = done.find(name); it != done.end()) return it->second;
  const Picture& p = Named(name);
  const THoughCounter ours = OurVotes(p.bmp);
  std::vector<cv::Vec3f> lines;  // rho, theta, votes; the strongest first
  cv::HoughLines(p.edges, lines, 1, CV_PI / kAngleSteps, std::max(1, MaxWordValue(ours) / 4));
  int checked = 0;
  double worst = 0;
  for (const cv::Vec3f& line : lines) {
    const int cell = int(std::lround(line[0])) + kDistanceOffset;
    const int step = int(std::lround(line[1] / (CV_PI / kAngleSteps)));
    if (cell < 0 || cell >= kDistanceBins || step >= kAngleSteps) continue;
    const double votes = line[2];
    worst = std::max(worst, std::fabs(ours.At(step, cell) - votes) / votes);
    if (++checked == kPeerLines) break;
  }
  const PeerCheck check{checked == kPeerLines && worst <= kPeerTolerance, 100 * worst};
  return done.emplace(name, check).first->second;
}

// What the voting does on a picture, which doesn't depend on the threads or
// the timing: the votes that land in the accumulator, and the additions
// into the steps' counts it takes to count them.
struct Tally {
  double votes, additions;
};

const Tally& TallyOf(const std::string& name) {
  static std::map<std::string, Tally> done;
  if (auto it = done.find(name); it != done.end()) return it->second;
  const TBitmap& bmp = Named(name).bmp;
  const THoughReach reach = ReachOf(name);
  TTrigTable s, c;
  THoughCounter counter;
  InitHough(counter, s, c, reach);
  const hough_detail::DarkPixels px = hough_detail::Collect(bmp, SIZE_MAX);
  std::uint64_t additions = 0;
  hough_detail::VoteFast(px, counter, hough_detail::StepTables(kAngleSteps, s, c),
                         hough_detail::HalfMargin(double(bmp.Width()) + bmp.Height(), reach.Bins),
                         reach, kEveryAngle, &additions);
  double votes = 0;
  for (int a = 0; a < kAngleSteps; ++a)
    for (const std::uint16_t v : counter.Row(a)) votes += v;
  return done.emplace(name, Tally{votes, double(additions)}).first->second;
}

void ReportTally(benchmark::State& state, const std::string& name) {
  const Tally& t = TallyOf(name);
  state.counters["votes_in_range"] = t.votes;
  state.counters["additions_per_vote"] = t.votes > 0 ? t.additions / t.votes : 0;
}

// Each iteration votes into a fresh accumulator, as the line command does,
// or (kept) into one accumulator cleared between iterations, outside the
// timing, so that the first touch of its pages (on a virtual machine as much
// as the votes of a small picture) isn't counted as the votes' cost; the
// tables are made once, outside the timed loop.
void TimeVoting(benchmark::State& state, const TBitmap& bmp,
                const THoughReach& reach = kDesignedReach, bool kept = false) {
  TTrigTable s, c;
  THoughCounter counter;
  InitHough(counter, s, c);
  THoughCounter same(kAngleSteps, reach.Bins);
  for (auto _ : state) {
    if (kept) {
      state.PauseTiming();
      for (int a = 0; a < kAngleSteps; ++a) std::fill(same.Row(a).begin(), same.Row(a).end(), 0);
      state.ResumeTiming();
      HoughVote(bmp, same, s, c, reach);
      benchmark::DoNotOptimize(same.Row(0).data());
      continue;
    }
    THoughCounter fresh(kAngleSteps, reach.Bins);
    HoughVote(bmp, fresh, s, c, reach);
    benchmark::DoNotOptimize(fresh.Row(0).data());
  }
}

void VoteOurs(benchmark::State& state, const std::string& name, bool kept = false) {
  const Picture& p = Named(name);
  if (p.dark == 0) return state.SkipWithError("no picture (are the samples there?)");
  const bool match = Check(name).votes;
  TimeVoting(state, p.bmp, ReachOf(name), kept);
  bench::Report(state, Pixels(p.bmp), match);
  ReportTally(state, name);
}

// The voting on one core, a budget of one thread, into a kept accumulator:
// scripts/bench divides by votes_in_range for the cost of a vote.
void VoteOneCore(benchmark::State& state, const std::string& name) {
  const TThreadLimit oneCore(1);
  VoteOurs(state, name, true);
}

// The floor for one increment a vote: as many increments as the picture has
// votes in range, at random cells of one accumulator row of 1000 counts (in
// the first-level cache, as one step's counts are), in a loop of nothing
// else; the random cells come from a table read in order. Checked by the
// row's total.
void IncrementFloor(benchmark::State& state, const std::string& name) {
  const Picture& p = Named(name);
  if (p.dark == 0) return state.SkipWithError("no picture (are the samples there?)");
  const std::uint64_t votes = std::uint64_t(TallyOf(name).votes);
  bench::Noise rnd(31);
  std::vector<std::uint16_t> cells(1 << 16);
  for (std::uint16_t& c : cells) c = std::uint16_t(rnd.Next() % kDistanceBins);
  std::vector<std::uint16_t> row(kDistanceBins);
  bool match = true;
  for (auto _ : state) {
    std::fill(row.begin(), row.end(), 0);
    for (std::uint64_t left = votes; left > 0;) {
      const std::size_t n = std::size_t(std::min<std::uint64_t>(left, cells.size()));
      for (std::size_t i = 0; i < n; ++i) ++row[cells[i]];
      left -= n;
      benchmark::ClobberMemory();
    }
    std::uint16_t total = 0;
    for (const std::uint16_t v : row) total = std::uint16_t(total + v);
    match = match && total == std::uint16_t(votes);
  }
  bench::Report(state, Pixels(p.bmp), match);
  state.counters["votes_in_range"] = double(votes);
  state.SetLabel("increments: a floor, not a peer");
}

// OpenCV votes every non-zero pixel at each of the 1024 steps into its own
// accumulator; a threshold above any count keeps its line list empty.
void TimeOpenCv(benchmark::State& state, const Picture& p, bool agrees) {
  const double threshold = double(Pixels(p.bmp)) + 1;
  std::vector<cv::Vec2f> lines;
  for (auto _ : state) {
    cv::HoughLines(p.edges, lines, 1, CV_PI / 1024, int(threshold));
    benchmark::DoNotOptimize(lines.data());
  }
  if (!lines.empty()) state.SkipWithError("the threshold let lines through");
  bench::Report(state, Pixels(p.bmp), agrees);
  state.SetLabel("OpenCV");
}

void VotePeer(benchmark::State& state, const std::string& name) {
  const PeerCheck& check = CheckPeer(name);
  TimeOpenCv(state, Named(name), check.agrees);
  state.counters["largest_difference_percent"] = check.worstPercent;
}

// cv::HoughLines searches every distance (rho 1, theta pi/1024), as our
// every-distance reach does: its strongest line must be our first, with
// votes within kPeerTolerance (its tables are single precision). Its line list is sorted strongest
// first; the threshold keeps only the strongest few.
bool SameStrongestLine(const std::string& name) {
  static std::map<std::string, bool> done;
  if (auto it = done.find(name); it != done.end()) return it->second;
  const Picture& p = Named(name);
  std::vector<THoughLine> ours;
  LinesCommand(p.bmp, &ours, 1, nullptr, TDistances::All);
  std::vector<cv::Vec3f> lines;
  const int most = ours.empty() ? 1 : ours[0].Votes;
  cv::HoughLines(p.edges, lines, 1, CV_PI / kAngleSteps, std::max(1, most - most / 10));
  bool same = !ours.empty() && !lines.empty();
  if (same) {
    const int step = int(std::lround(lines[0][1] / (CV_PI / kAngleSteps)));
    same = step == ours[0].Step && int(std::lround(lines[0][0])) == ours[0].Distance &&
           std::fabs(lines[0][2] - ours[0].Votes) <= kPeerTolerance * ours[0].Votes;
  }
  return done.emplace(name, same).first->second;
}

void VotePeerEveryDistance(benchmark::State& state, const std::string& name) {
  const Picture& p = Named(name);
  if (p.dark == 0) return state.SkipWithError("no picture (are the samples there?)");
  TimeOpenCv(state, p, SameStrongestLine(name));
}

// Not a peer: our own voting, to show what the rest of the command costs.
void CommandVoting(benchmark::State& state, const std::string& name) {
  VoteOurs(state, name);
  state.SetLabel("own voting");
}

void CommandOurs(benchmark::State& state, const std::string& name) {
  const Picture& p = Named(name);
  const bool match = Check(name).command;
  std::vector<THoughLine> drawn;
  for (auto _ : state) {
    drawn.clear();
    TBitmap out = LinesCommand(p.bmp, &drawn);
    benchmark::DoNotOptimize(out.Bits());
  }
  bench::Report(state, Pixels(p.bmp), match);
}

// The scale table: voting alone on scattered dark pixels; scripts/bench
// divides by dark_pixels.
void VoteScale(benchmark::State& state, int side, double dark) {
  const Picture p =
      Make(Scattered(side, side, dark, std::uint64_t(side) * 100 + std::uint64_t(dark * 100)));
  TimeVoting(state, p.bmp);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * Pixels(p.bmp));
  state.counters["dark_pixels"] = double(p.dark);
}

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(2);
  const auto add = [](const std::string& name, auto fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)->UseRealTime()->Unit(benchmark::kMillisecond);
  };
  for (const std::string picture :
       {"1024-5%", "2048-5%", "1024-40%", "353-5%", "353-40%", "brick-edges-353",
        "camera-edges-353", "rocket-edges-353", "brick-edges", "camera-edges", "rocket-edges"}) {
    const std::string work =
        picture.find("353") != std::string::npos ? "vote-equal-work/" : "vote/";
    add(work + picture + "/ours", [picture](benchmark::State& s) { VoteOurs(s, picture); });
    add(work + picture + "/peer", [picture](benchmark::State& s) { VotePeer(s, picture); });
  }
  // Equal work with both sides on one core: a budget of one thread here, one
  // thread for OpenCV.
  for (const std::string picture : {"brick-edges-353", "camera-edges-353", "rocket-edges-353"}) {
    add("vote-equal-work-one-core/" + picture + "/ours",
        [picture](benchmark::State& s) { VoteOneCore(s, picture); });
    add("vote-equal-work-one-core/" + picture + "/peer", [picture](benchmark::State& s) {
      cv::setNumThreads(1);
      VotePeer(s, picture);
      cv::setNumThreads(2);
    });
  }
  // Every distance of a photograph's edge map against OpenCV, which searches
  // every distance too: on one core (a budget of one thread here, and
  // OpenCV's voting is single-threaded; run under taskset), and with the
  // threads the voting takes.
  const std::string large = "rocket-4000x3000-edges:all";
  add("vote-all-distances-one-core/" + large + "/ours",
      [large](benchmark::State& s) { VoteOneCore(s, large); });
  add("vote-all-distances-one-core/" + large + "/peer",
      [large](benchmark::State& s) { VotePeerEveryDistance(s, large); });
  add("vote-all-distances/" + large + "/ours",
      [large](benchmark::State& s) { VoteOurs(s, large); });
  add("vote-all-distances/" + large + "/peer",
      [large](benchmark::State& s) { VotePeerEveryDistance(s, large); });
  for (const std::string picture :
       {"brick-edges", "camera-edges", "rocket-edges", "1024-5%", "1024-40%",
        "rocket-4000x3000-edges", "rocket-4000x3000-edges:all"}) {
    add("vote-one-core/" + picture + "/ours",
        [picture](benchmark::State& s) { VoteOneCore(s, picture); });
    add("vote-one-core/" + picture + "/peer",
        [picture](benchmark::State& s) { IncrementFloor(s, picture); });
  }
  for (const std::string picture : {"1024-5%", "2048-5%", "1024-40%"}) {
    add("command/" + picture + "/ours",
        [picture](benchmark::State& s) { CommandOurs(s, picture); });
    add("command/" + picture + "/peer",
        [picture](benchmark::State& s) { CommandVoting(s, picture); });
  }
  for (const int side : {512, 1024, 2048, 4096})
    for (const int percent : {1, 5, 20, 50})
      add("vote-scale/" + std::to_string(side) + "/" + std::to_string(percent) + "%",
          [side, percent](benchmark::State& s) { VoteScale(s, side, percent / 100.0); });
  for (const std::string picture : {"2048-5%", "brick-edges"})
    bench::AddCoreRows(
        "vote-" + picture, [picture](benchmark::State& s) { VoteOurs(s, picture); },
        benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
