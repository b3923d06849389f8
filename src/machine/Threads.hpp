#pragma once
// How many threads a routine may start, decided in one place. A routine splits
// its work into bands, as many as the work is worth, up to the number past
// which more bands cost more than they bring on the machines it is measured
// on; the split never exceeds the budget of the calling thread, so a caller
// that already keeps every core busy (the batch tool's workers, a Python
// thread pool) sets a budget of one and gets no threads on top.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

// The cores this process may run on: its CPU affinity, lowered to the
// cgroup's CPU quota when one is set (rounded up). At least 1; read once.
int UsableCores();

// The calling thread's budget: what the innermost TThreadLimit on this thread
// set, otherwise UsableCores(). Each thread has its own, so nothing is shared
// between callers.
int ThreadBudget();

// The most threads a caller can ask for: the batch tool's --jobs, the Python
// module's threads=.
inline constexpr int kMostThreads = 1024;

// Limits the calling thread's budget to `most` (at least 1) for its lifetime.
class TThreadLimit {
public:
  explicit TThreadLimit(int most);
  ~TThreadLimit();
  TThreadLimit(const TThreadLimit&) = delete;
  TThreadLimit& operator=(const TThreadLimit&) = delete;

private:
  int previous_;
};

// Below this many pixels a band a routine over a picture's rows isn't worth
// a thread of its own.
inline constexpr std::int64_t kPixelsABand = 1 << 17;

// The most bands for loops bound by memory traffic (binarizing, halving,
// copying a picture): on the 8-core machine measured (bench/README.md) large
// pictures gained up to 6 or 8, and no machine with more cores was measured.
inline constexpr int kMostMemoryBands = 8;

// The bands a routine splits `work` into: one per `workABand` of it, at most
// `most` (the point where more bands cost more than they bring, which each
// routine measures for itself) and at most the calling thread's budget;
// at least 1.
inline int BandsFor(double work, double workABand, int most) {
  const double worth = work / workABand;
  const int cap = std::max(1, std::min(most, ThreadBudget()));
  return worth >= cap ? cap : std::max(1, int(worth));
}

// Runs work(0) .. work(bands - 1), band 0 here and each other one on a thread
// of its own; all are done when it returns. Each band is read and written by
// its own call only, so the routines stay correct in place and need no locks.
// A band without a thread to be had runs here.
template <typename Work>
void ForBands(int bands, Work work) {
  std::vector<std::jthread> helpers;  // joined on the way out, also when work(0) throws
  for (int band = 1; band < bands; ++band) {
    try {
      helpers.emplace_back([&work, band] { work(band); });
    } catch (const std::exception&) {  // no thread, or no room to keep it
      work(band);
    }
  }
  work(0);
}

// Runs work(first, last) over the rows [0, rows) of a picture, in bands of
// consecutive rows, as many as BandsFor(pixels, kPixelsABand,
// kMostMemoryBands) gives and rows allow: the loops that go by rows are bound
// by memory traffic. `pixels` is the size of what is read or written,
// whichever costs more. As for ForBands, each band's rows must be touched by
// its own call only.
template <typename Work>
void ForRowBands(int rows, std::int64_t pixels, Work work) {
  const int bands =
      BandsFor(double(pixels), double(kPixelsABand), std::min(kMostMemoryBands, rows));
  ForBands(bands, [&](int band) {
    work(int(std::int64_t(rows) * band / bands), int(std::int64_t(rows) * (band + 1) / bands));
  });
}
