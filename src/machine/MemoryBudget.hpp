#pragma once
// Memory shared by workers that run at once: each holds what its work will
// need before it starts, so that together they never pass the total.
#include <condition_variable>
#include <cstdint>
#include <mutex>

class TMemoryBudget {
public:
  explicit TMemoryBudget(std::uint64_t total) : total_(total) {}
  TMemoryBudget(const TMemoryBudget&) = delete;
  TMemoryBudget& operator=(const TMemoryBudget&) = delete;

  // Holds `bytes`, first waiting while they don't fit beside what others
  // hold; false at once, holding nothing, when they would not fit even
  // alone. Every holder must Release what it holds, or others may wait for
  // ever.
  bool Reserve(std::uint64_t bytes);
  // Gives back `bytes` that a Reserve holds, waking those that wait.
  void Release(std::uint64_t bytes);
  std::uint64_t Held() const;
  std::uint64_t Total() const { return total_; }

private:
  const std::uint64_t total_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::uint64_t held_ = 0;  // guarded by mutex_
};

// What one Reserve holds, given back however the holder's work ends.
class TMemoryReservation {
public:
  TMemoryReservation() = default;
  // Holds nothing when `budget` says the bytes would not fit alone (Held()
  // is then false).
  TMemoryReservation(TMemoryBudget& budget, std::uint64_t bytes)
      : budget_(budget.Reserve(bytes) ? &budget : nullptr), bytes_(bytes) {}
  ~TMemoryReservation() {
    if (budget_ != nullptr) budget_->Release(bytes_);
  }
  TMemoryReservation(const TMemoryReservation&) = delete;
  TMemoryReservation& operator=(const TMemoryReservation&) = delete;

  bool Held() const { return budget_ != nullptr; }

private:
  TMemoryBudget* budget_ = nullptr;
  std::uint64_t bytes_ = 0;
};
