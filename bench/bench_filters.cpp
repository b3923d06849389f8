// Binarize and the edge command against OpenCV pipelines that give exactly
// the same pixels, and Binarize against copying its bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"
#include "commands/ImageCommands.hpp"
#include "filters/AddBorder.hpp"
#include "filters/Binarize.hpp"
#include "filters/DetectEdges.hpp"

namespace {

constexpr int kW = 4000, kH = 3000;
constexpr std::int64_t kPixels = std::int64_t(kW) * kH;

const TBitmap& Photo() {
  static const TBitmap photo = bench::PhotoLike(kW, kH, 20240611);
  return photo;
}

// A view of the bitmap's rows; OpenCV neither copies nor owns them.
cv::Mat View(const TBitmap& b) {
  return cv::Mat(b.Height(), b.Width(), CV_8UC3, const_cast<std::uint8_t*>(b.Bits()), b.Stride());
}

TBitmap FromMat(const cv::Mat& m) {
  TBitmap b;
  b.SetSize(m.cols, m.rows);
  for (int y = 0; y < m.rows; ++y)
    std::memcpy(b.ScanLine(y).data(), m.ptr(y), b.ScanLine(y).size());
  return b;
}

// --- Binarize ---------------------------------------------------------------

// The rule as a plain loop, for the check before timing.
TBitmap BinarizeByTheRule(const TBitmap& src, int threshold) {
  TBitmap dst;
  dst.SetSize(src.Width(), src.Height());
  for (int y = 0; y < src.Height(); ++y) {
    const auto s = src.ScanLine(y);
    const auto d = dst.ScanLine(y);
    for (std::size_t i = 0; i < s.size(); i += 3)
      d[i] = d[i + 1] = d[i + 2] = 2 * s[i + 2] + 4 * s[i + 1] + s[i] > 7 * threshold ? 255 : 0;
  }
  return dst;
}

// The exact OpenCV equivalent: 2R + 4G + B needs more than 8 bits, so the
// channels are widened to 16 bits first; transform then computes the sum in
// floating point, exact for these integers, and threshold keeps sums > 1260.
struct OpenCvBinarize {
  cv::Mat wide, sum, bin, bin8, out;
  void Run(const cv::Mat& src) {
    src.convertTo(wide, CV_16U);
    cv::transform(wide, sum, cv::Matx13f(1, 4, 2));  // channels are blue, green, red
    cv::threshold(sum, bin, 7 * kBinarizeThreshold, 255, cv::THRESH_BINARY);
    bin.convertTo(bin8, CV_8U);
    cv::cvtColor(bin8, out, cv::COLOR_GRAY2BGR);
  }
};

bool BinarizeMatches() {
  static const bool match = [] {
    TBitmap ours;
    Binarize(Photo(), ours, kBinarizeThreshold);
    OpenCvBinarize cv;
    cv.Run(View(Photo()));
    return ours == BinarizeByTheRule(Photo(), kBinarizeThreshold) && ours == FromMat(cv.out);
  }();
  return match;
}

void BinarizeOurs(benchmark::State& state) {
  const bool match = BinarizeMatches();
  TBitmap dst;
  Binarize(Photo(), dst, kBinarizeThreshold);  // sized once; the loop only writes pixels
  for (auto _ : state) {
    Binarize(Photo(), dst, kBinarizeThreshold);
    benchmark::DoNotOptimize(dst.Bits());
    benchmark::ClobberMemory();
  }
  bench::Report(state, kPixels, match);
}

void BinarizeOpenCv(benchmark::State& state) {
  const bool match = BinarizeMatches();
  const cv::Mat src = View(Photo());
  OpenCvBinarize cv;
  cv.Run(src);
  for (auto _ : state) {
    cv.Run(src);
    benchmark::DoNotOptimize(cv.out.data);
    benchmark::ClobberMemory();
  }
  bench::Report(state, kPixels, match);
  state.SetLabel("OpenCV");
}

// memcpy of the picture's bytes, on both cores like Binarize: the floor for
// anything that reads and writes every byte once.
void CopyHalves(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes) {
  const std::size_t half = bytes / 2;
  std::jthread helper([&] { std::memcpy(to + half, from + half, bytes - half); });
  std::memcpy(to, from, half);
}

void BinarizeMemcpy(benchmark::State& state) {
  const std::size_t bytes = Photo().Stride() * std::size_t(Photo().Height());
  std::vector<std::uint8_t> copy(bytes);
  CopyHalves(Photo().Bits(), copy.data(), bytes);
  const bool match = std::memcmp(copy.data(), Photo().Bits(), bytes) == 0;
  for (auto _ : state) {
    CopyHalves(Photo().Bits(), copy.data(), bytes);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  bench::Report(state, kPixels, match);
  state.SetLabel("memcpy: a floor, not a peer");
}

// --- The edge command -------------------------------------------------------

// The same edge map from OpenCV's parts. filter2D correlates, so the kernel is
// laid over the picture unflipped as ours is; the bordered picture's outer
// ring has no full neighbourhood and gets no strength.
struct OpenCvEdges {
  cv::Mat bordered, d, t, sd, st, s, black, white, out;
  void Run(const cv::Mat& src) {
    cv::copyMakeBorder(src, bordered, 1, 1, 1, 1, cv::BORDER_REPLICATE);
    RunBordered(bordered);
  }
  void RunBordered(const cv::Mat& bordered) {
    cv::Mat_<float> k(3, 3);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) k(r, c) = float(EdgeKernel[std::size_t(r)][std::size_t(c)]);
    cv::filter2D(bordered, d, CV_16S, k);
    cv::filter2D(bordered, t, CV_16S, k.t());
    d = cv::abs(d);
    t = cv::abs(t);
    cv::transform(d, sd, cv::Matx13f(1, 1, 1));  // at most 3 * 765, well inside 16 bits
    cv::transform(t, st, cv::Matx13f(1, 1, 1));
    cv::max(sd, st, s);
    s.row(0).setTo(0);
    s.row(s.rows - 1).setTo(0);
    s.col(0).setTo(0);
    s.col(s.cols - 1).setTo(0);
    double m = 0;
    cv::minMaxLoc(s, nullptr, &m);
    cv::compare(s, m / 8, black, cv::CMP_GT);  // 8 * s > m, for integer s
    cv::bitwise_not(black, white);
    cv::cvtColor(white, out, cv::COLOR_GRAY2BGR);
  }
};

bool EdgesMatch() {
  static const bool match = [] {
    OpenCvEdges cv;
    cv.Run(View(Photo()));
    return EdgesCommand(Photo()) == FromMat(cv.out);
  }();
  return match;
}

// The command as the window runs it: from the loaded picture to a new one.
// Each side allocates what it needs, as a caller starting afresh would.
void EdgesOurs(benchmark::State& state) {
  const bool match = EdgesMatch();
  for (auto _ : state) {
    TBitmap edges = EdgesCommand(Photo());
    benchmark::DoNotOptimize(edges.Bits());
    benchmark::ClobberMemory();
  }
  bench::Report(state, kPixels, match);
}

void EdgesOpenCv(benchmark::State& state) {
  const bool match = EdgesMatch();
  const cv::Mat src = View(Photo());
  for (auto _ : state) {
    OpenCvEdges cv;
    cv.Run(src);
    benchmark::DoNotOptimize(cv.out.data);
    benchmark::ClobberMemory();
  }
  bench::Report(state, kPixels, match);
  state.SetLabel("OpenCV");
}

// DetectEdges alone on an already bordered picture, each side writing into
// images it keeps from one run to the next: the arithmetic without the cost
// of fresh memory (which on a virtual machine can exceed the arithmetic).
const TBitmap& Bordered() {
  static const TBitmap bordered = [] {
    TBitmap b;
    b.Assign(Photo());
    AddBorder(b);
    return b;
  }();
  return bordered;
}

void DetectOurs(benchmark::State& state) {
  const bool match = EdgesMatch();  // the same bordered picture, the same pixels
  TBitmap dst;
  DetectEdges(Bordered(), dst, EdgeKernel);
  for (auto _ : state) {
    DetectEdges(Bordered(), dst, EdgeKernel);
    benchmark::DoNotOptimize(dst.Bits());
    benchmark::ClobberMemory();
  }
  bench::Report(state, kPixels, match && dst == EdgesCommand(Photo()));
}

void DetectOpenCv(benchmark::State& state) {
  const bool match = EdgesMatch();
  const cv::Mat bordered = View(Bordered());
  OpenCvEdges cv;
  cv.RunBordered(bordered);
  for (auto _ : state) {
    cv.RunBordered(bordered);
    benchmark::DoNotOptimize(cv.out.data);
    benchmark::ClobberMemory();
  }
  bench::Report(state, kPixels, match);
  state.SetLabel("OpenCV");
}

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(2);
  const auto add = [](const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, fn)->UseRealTime()->Unit(benchmark::kMillisecond);
  };
  add("binarize/4000x3000/ours", BinarizeOurs);
  add("binarize/4000x3000/peer", BinarizeOpenCv);
  add("binarize-vs-memcpy/4000x3000/ours", BinarizeOurs);
  add("binarize-vs-memcpy/4000x3000/peer", BinarizeMemcpy);
  add("edges-with-border/4000x3000/ours", EdgesOurs);
  add("edges-with-border/4000x3000/peer", EdgesOpenCv);
  add("edges-buffers-kept/4000x3000/ours", DetectOurs);
  add("edges-buffers-kept/4000x3000/peer", DetectOpenCv);
  bench::AddCoreRows("binarize-4000x3000", BinarizeOurs, benchmark::kMillisecond);
  bench::AddCoreRows("edges-4000x3000", DetectOurs, benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
