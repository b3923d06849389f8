#pragma once
// Undo and redo of whole states within a bound on the memory the kept states
// hold. Free of Qt, so that its rules are tested without a window.
#include <cstddef>
#include <functional>
#include <list>
#include <new>
#include <utility>

// State must be default-constructible and swappable without throwing; Bytes
// tells what one kept state holds. Every state kept, for undo and for redo,
// counts against the bound; the oldest undo steps go first, then the redo
// steps farthest away. Running out of memory never fails the caller: the
// history is forgotten instead.
template <typename State>
class THistory {
public:
  using TBytes = std::function<std::size_t(const State&)>;
  THistory(std::size_t bound, TBytes bytes) : bound_(bound), bytes_(std::move(bytes)) {}

  std::size_t Bound() const { return bound_; }
  void SetBound(std::size_t bound) {
    bound_ = bound;
    Trim();
  }
  // What the kept states hold, never above Bound().
  std::size_t Held() const { return held_; }
  std::size_t UndoSteps() const { return undo_.size(); }
  std::size_t RedoSteps() const { return redo_.size(); }

  // Keeps `before`, the state a change has just left, as the step to undo,
  // and forgets every redo step. A state larger than the bound forgets the
  // whole history instead.
  void Push(State before) {
    Forget(redo_);
    const std::size_t bytes = bytes_(before);
    if (bytes > bound_) return Clear();
    try {
      undo_.emplace_back();
    } catch (const std::bad_alloc&) {
      return Clear();
    }
    using std::swap;
    swap(undo_.back().state, before);
    undo_.back().bytes = bytes;
    held_ += bytes;
    Trim();
  }

  // Exchanges `current` with the step before it (Undo) or after it (Redo),
  // keeping `current` to come back to. False, `current` untouched, when there
  // is no such step.
  bool Undo(State& current) { return Move(undo_, redo_, current); }
  bool Redo(State& current) { return Move(redo_, undo_, current); }

  void Clear() {
    Forget(undo_);
    Forget(redo_);
  }

private:
  struct TStep {
    State state;
    std::size_t bytes = 0;
  };
  using TSteps = std::list<TStep>;  // oldest first: back() is the next one taken

  bool Move(TSteps& from, TSteps& to, State& current) {
    if (from.empty()) return false;
    const std::size_t bytes = bytes_(current);
    bool kept = bytes <= bound_;
    if (kept) {
      try {
        to.emplace_back();
      } catch (const std::bad_alloc&) {
        kept = false;
      }
    }
    using std::swap;
    if (kept) {
      swap(to.back().state, current);
      to.back().bytes = bytes;
      held_ += bytes;
    } else {
      // Going back stays possible; the way to `current` is lost.
      Forget(to);
    }
    swap(current, from.back().state);
    held_ -= from.back().bytes;
    from.pop_back();
    Trim();
    return true;
  }

  void Trim() {
    while (held_ > bound_ && !undo_.empty()) DropFront(undo_);
    while (held_ > bound_ && !redo_.empty()) DropFront(redo_);
  }
  void DropFront(TSteps& steps) {
    held_ -= steps.front().bytes;
    steps.pop_front();
  }
  void Forget(TSteps& steps) {
    while (!steps.empty()) DropFront(steps);
  }

  std::size_t bound_;
  TBytes bytes_;
  std::size_t held_ = 0;
  TSteps undo_, redo_;
};
