// The skew finder against Leptonica's pixFindSkewSweepAndSearch, side by side
// on the bench pages (make_pages.py), in one run:
//   skew_bench DIR [ROUNDS]
// Prints one line a page (true angle, ours, Leptonica's, both confidences),
// then the errors, the milliseconds a page on the calling thread (pin it with
// taskset for one core) and pages a second with one thread a core. Both sides
// are timed on pages already in memory: ours from the 24-bit picture the
// readers give, Leptonica from the 1-bit picture pixConvertTo1 makes of it at
// 128 (the conversion is not timed). Last, each text page straightened by our
// skew is measured again by both.
#include <leptonica/allheaders.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/ImageCommands.hpp"
#include "formats/PictureFile.hpp"
#include "lines/Skew.hpp"
#include "machine/Threads.hpp"

namespace {

struct Page {
  std::string name, kind;
  double truth;
  TBitmap bitmap;
  PIX* binary = nullptr;
};

// Leptonica's parameters: the sweep at 4x reduction over +-45 degrees in
// 1-degree steps, the search at 2x reduction down to 0.01 degrees.
constexpr l_int32 kRedSweep = 4, kRedSearch = 2;
constexpr l_float32 kSweepRange = 45, kSweepDelta = 1, kMinBsDelta = 0.01f;

// Leptonica's angle is the clockwise turn that straightens the page, which is
// the counter-clockwise skew: the same sign as ours.
double LeptonicaSkew(PIX* binary, double* confidence) {
  l_float32 angle = 0, conf = 0;
  pixFindSkewSweepAndSearch(binary, &angle, &conf, kRedSweep, kRedSearch, kSweepRange, kSweepDelta,
                            kMinBsDelta);
  *confidence = conf;
  return angle;
}

PIX* ToLeptonica(const TBitmap& b) {
  PIX* pix = pixCreate(b.Width(), b.Height(), 8);
  for (int y = 0; y < b.Height(); ++y) {
    const std::uint8_t* p = b.ScanLine(y).data();
    for (int x = 0; x < b.Width(); ++x, p += 3)
      pixSetPixel(pix, x, y, (77 * p[2] + 150 * p[1] + 29 * p[0] + 128) >> 8);
  }
  PIX* binary = pixConvertTo1(pix, 128);
  pixDestroy(&pix);
  return binary;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

template <typename Work>
double PagesPerSecondAllCores(std::size_t pages, int rounds, Work work) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<std::size_t> next{0};
  const std::size_t total = pages * rounds;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      const TThreadLimit one(1);  // a page a core, as the batch tool's workers
      for (std::size_t i; (i = next++) < total;) work(i % pages);
    });
  for (std::thread& t : pool) t.join();
  return total / Seconds(start);
}

struct Errors {
  std::vector<double> e;
  void Print(const char* who, double msPage, double pagesPerSecond) const {
    std::vector<double> s = e;
    std::sort(s.begin(), s.end());
    double mean = 0, best80 = 0;
    for (double v : s) mean += v;
    const std::size_t n80 = std::max<std::size_t>(1, s.size() * 8 / 10);
    for (std::size_t i = 0; i < n80; ++i) best80 += s[i];
    const auto within = [&](double limit) {
      return 100.0 * std::count_if(s.begin(), s.end(), [&](double v) { return v <= limit; }) /
             s.size();
    };
    std::printf(
        "%-10s mean %.4f  best-80%% %.4f  within-0.05 %5.1f%%  within-0.1 %5.1f%%  worst %.3f", who,
        mean / s.size(), best80 / n80, within(0.05), within(0.1), s.back());
    if (msPage > 0) std::printf("  ms/page %.2f  pages/s %.1f", msPage, pagesPerSecond);
    std::printf("\n");
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: skew_bench DIR [ROUNDS]\n");
    return 2;
  }
  const TThreadLimit one(1);  // the calling thread's pages on its one core
  const std::string dir = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  std::ifstream list(dir + "/pages.tsv");
  std::string line;
  std::getline(list, line);
  std::vector<Page> pages;
  while (std::getline(list, line)) {
    std::istringstream in(line);
    Page p;
    std::string degrees;
    std::getline(in, p.name, '\t');
    std::getline(in, degrees, '\t');
    std::getline(in, p.kind);
    p.truth = std::stod(degrees);
    p.bitmap = LoadPictureFile(dir + "/" + p.name);
    p.binary = ToLeptonica(p.bitmap);
    pages.push_back(std::move(p));
  }
  Errors ours, theirs;
  std::printf("page\ttruth\tours\tconfidence\tleptonica\tconfidence\tkind\n");
  for (const Page& p : pages) {
    const TSkew s = FindSkew(p.bitmap);
    double conf = 0;
    const double l = LeptonicaSkew(p.binary, &conf);
    std::printf("%s\t%.3f\t%.3f\t%.3f\t%.3f\t%.2f\t%s\n", p.name.c_str(), p.truth, s.Degrees,
                s.Confidence, l, conf, p.kind.c_str());
    if (p.kind == "nothing") continue;
    ours.e.push_back(std::abs(s.Degrees - p.truth));
    theirs.e.push_back(std::abs(l - p.truth));
  }
  // The timed runs: the text pages only, every page `rounds` times.
  std::vector<const Page*> text;
  for (const Page& p : pages)
    if (p.kind != "nothing") text.push_back(&p);
  const auto timeOne = [&](auto work) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
      for (std::size_t i = 0; i < text.size(); ++i) work(i);
    return 1000 * Seconds(start) / (rounds * text.size());
  };
  volatile double sink = 0;
  const auto oursWork = [&](std::size_t i) { sink = FindSkew(text[i]->bitmap).Degrees; };
  const auto theirWork = [&](std::size_t i) {
    double c;
    sink = LeptonicaSkew(text[i]->binary, &c);
  };
  const double oursMs = timeOne(oursWork), theirMs = timeOne(theirWork);
  const double oursAll = PagesPerSecondAllCores(text.size(), rounds, oursWork);
  const double theirAll = PagesPerSecondAllCores(text.size(), rounds, theirWork);
  std::printf("\n%zu text pages, %d rounds, %u threads for pages/s\n", text.size(), rounds,
              std::max(1u, std::thread::hardware_concurrency()));
  ours.Print("ours", oursMs, oursAll);
  theirs.Print("leptonica", theirMs, theirAll);
  // Each text page straightened by our skew, measured again by both finders:
  // what is left is our error, seen by each.
  Errors oursAfter, theirsAfter;
  for (const Page* p : text) {
    const TBitmap straight = DeskewCommand(p->bitmap);
    PIX* binary = ToLeptonica(straight);
    double conf = 0;
    oursAfter.e.push_back(std::abs(FindSkew(straight).Degrees));
    theirsAfter.e.push_back(std::abs(LeptonicaSkew(binary, &conf)));
    pixDestroy(&binary);
  }
  std::printf(
      "\nthe text pages straightened by ours, measured again (the error is the angle left):\n");
  oursAfter.Print("ours", 0, 0);
  theirsAfter.Print("leptonica", 0, 0);
  for (Page& p : pages) pixDestroy(&p.binary);
  return 0;
}
