#pragma once
// Splitting a picture's rows between the machine's two cores. Each band is
// read and written by one thread only, so the routines stay correct in place
// and need no locks.
#include <cstdint>
#include <system_error>
#include <thread>

// Pictures below this many pixels aren't worth starting a thread for.
inline constexpr std::int64_t kPixelsForTwoBands = 1 << 18;

// Runs work(0), and work(1) on a second thread when bands is 2; both are done
// when it returns. Without a thread to be had, both run here.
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
