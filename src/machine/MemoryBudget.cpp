#include "machine/MemoryBudget.hpp"

bool TMemoryBudget::Reserve(std::uint64_t bytes) {
  if (bytes > total_) return false;
  std::unique_lock lock(mutex_);
  // Whatever others hold they give back, so bytes <= total_ fits at last.
  released_.wait(lock, [&] { return bytes <= total_ - held_; });
  held_ += bytes;
  return true;
}

void TMemoryBudget::Release(std::uint64_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    held_ -= bytes;
  }
  released_.notify_all();
}

std::uint64_t TMemoryBudget::Held() const {
  const std::lock_guard lock(mutex_);
  return held_;
}
