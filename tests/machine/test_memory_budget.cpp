// Workers sharing memory: a reservation that fits is held at once, one that
// doesn't waits for the others' to be given back, and one larger than the
// whole is refused without waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "machine/MemoryBudget.hpp"

namespace {

TEST(MemoryBudget, HoldsWhatFitsAndRefusesWhatNeverCould) {
  struct Case {
    std::uint64_t total;
    std::vector<std::uint64_t> held;  // reserved first, in turn, and kept
    std::uint64_t asked;
    bool granted;  // at once; a refusal is at once too
  };
  const Case cases[] = {
      {100, {}, 100, true},      {100, {}, 101, false},
      {100, {40, 30}, 30, true}, {100, {}, 0, true},
      {0, {}, 0, true},          {0, {}, 1, false},
      {100, {60}, 200, false},   {UINT64_MAX, {UINT64_MAX - 1}, 1, true},
  };
  for (const Case& c : cases) {
    TMemoryBudget budget(c.total);
    std::uint64_t sum = 0;
    for (const std::uint64_t bytes : c.held) {
      ASSERT_TRUE(budget.Reserve(bytes));
      sum += bytes;
    }
    EXPECT_EQ(budget.Reserve(c.asked), c.granted) << c.total << " " << c.asked;
    EXPECT_EQ(budget.Held(), sum + (c.granted ? c.asked : 0)) << c.total << " " << c.asked;
  }
}

TEST(MemoryBudget, AReservationThatDoesNotFitWaitsUntilMemoryIsGivenBack) {
  TMemoryBudget budget(100);
  auto first = std::make_unique<TMemoryReservation>(budget, 70);
  ASSERT_TRUE(first->Held());
  std::atomic<std::uint64_t> heldWhenGranted{0};
  std::thread second([&] {
    const TMemoryReservation mine(budget, 50);
    EXPECT_TRUE(mine.Held());
    heldWhenGranted = budget.Held();
  });
  // Had the second gone ahead beside the first, it would see 120 held.
  first.reset();
  second.join();
  EXPECT_EQ(heldWhenGranted.load(), 50u);
  EXPECT_EQ(budget.Held(), 0u);
}

TEST(MemoryBudget, WorkersTogetherNeverPassTheTotalAndAllFinish) {
  constexpr std::uint64_t kTotal = 1000;
  TMemoryBudget budget(kTotal);
  std::atomic<std::uint64_t> most{0};
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < 200; ++i) {
        const std::uint64_t bytes = std::uint64_t(1 + (w * 37 + i * 101) % 700);
        const TMemoryReservation mine(budget, bytes);
        ASSERT_TRUE(mine.Held());
        const std::uint64_t now = budget.Held();
        for (std::uint64_t seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {}
      }
      ++finished;
    });
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(finished.load(), 8);
  EXPECT_LE(most.load(), kTotal);
  EXPECT_EQ(budget.Held(), 0u);
}

TEST(MemoryBudget, AReservationTooLargeAloneHoldsNothing) {
  TMemoryBudget budget(10);
  {
    const TMemoryReservation big(budget, 11);
    EXPECT_FALSE(big.Held());
    EXPECT_EQ(budget.Held(), 0u);
  }
  EXPECT_EQ(budget.Held(), 0u);
}

}  // namespace
