#pragma once
// How many threads a routine may start, decided in one place. A routine splits
// its work into at most two bands (the machines it is tuned for have two
// cores); the split never exceeds the budget of the calling thread, so a
// caller that already keeps every core busy (the batch tool's workers, a
// Python thread pool) sets a budget of one and gets no threads on top.
#include <cstdint>
#include <system_error>
#include <thread>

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

// Pictures below this many pixels aren't worth starting a thread for.
inline constexpr std::int64_t kPixelsForTwoBands = 1 << 18;

// 2 when the work is worth two bands and the budget allows it, else 1.
inline int BandsFor(bool worthTwo) { return worthTwo && ThreadBudget() >= 2 ? 2 : 1; }

// Runs work(0), and work(1) on a second thread when bands is 2; both are done
// when it returns. Each band is read and written by one thread only, so the
// routines stay correct in place and need no locks. Without a thread to be
// had, both run here.
template <typename Work>
void ForBands(int bands, Work work) {
  if (bands == 1) {
    work(0);
    return;
  }
  std::jthread helper;
  try {
    helper = std::jthread([&] { work(1); });
  } catch (const std::system_error&) {
    work(1);
  }
  work(0);
  if (helper.joinable()) helper.join();
}

// Runs work(first, last) over the rows [0, rows) of a picture: as two bands,
// the top half and the rest, when the work covers at least kPixelsForTwoBands
// pixels, has two rows and the budget allows it, else as one. `pixels` is the
// size of what is read or written, whichever costs more. As for ForBands,
// each band's rows must be touched by its own call only.
template <typename Work>
void ForRowBands(int rows, std::int64_t pixels, Work work) {
  const int bands = BandsFor(rows >= 2 && pixels >= kPixelsForTwoBands);
  const int half = bands == 2 ? rows / 2 : rows;
  ForBands(bands, [&](int band) {
    if (band == 0)
      work(0, half);
    else
      work(half, rows);
  });
}
