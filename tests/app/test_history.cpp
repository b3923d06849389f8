// The history's rules on states that are only a number and a size.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "app/History.hpp"

namespace {

struct TState {
  int id = -1;
  std::size_t bytes = 0;
};
void swap(TState& a, TState& b) noexcept { std::swap(a.id, b.id), std::swap(a.bytes, b.bytes); }

using History = THistory<TState>;
History Make(std::size_t bound) {
  return History(bound, [](const TState& s) { return s.bytes; });
}

TEST(History, UndoAndRedoWalkTheStepsBackAndForthAndANewChangeForgetsTheRedoSteps) {
  History h = Make(1000);
  TState now{0, 10};
  for (int id = 1; id <= 3; ++id) {
    TState before = now;
    now = {id, 10};
    h.Push(before);
  }
  EXPECT_EQ(h.UndoSteps(), 3u);
  EXPECT_EQ(h.Held(), 30u);
  for (int want = 2; want >= 0; --want) {
    ASSERT_TRUE(h.Undo(now));
    EXPECT_EQ(now.id, want);
  }
  EXPECT_FALSE(h.Undo(now));
  EXPECT_EQ(now.id, 0) << "nothing to undo leaves the state";
  EXPECT_EQ(h.RedoSteps(), 3u);
  ASSERT_TRUE(h.Redo(now));
  EXPECT_EQ(now.id, 1);
  TState before = now;
  now = {9, 10};
  h.Push(before);
  EXPECT_EQ(h.RedoSteps(), 0u);
  EXPECT_FALSE(h.Redo(now));
  ASSERT_TRUE(h.Undo(now));
  EXPECT_EQ(now.id, 1);
  ASSERT_TRUE(h.Undo(now));
  EXPECT_EQ(now.id, 0);
}

TEST(History, TheBoundDropsTheOldestStepsFirstAndAStepAboveItForgetsAll) {
  History h = Make(25);
  for (int id = 0; id < 4; ++id) h.Push({id, 10});
  EXPECT_EQ(h.UndoSteps(), 2u);
  EXPECT_EQ(h.Held(), 20u);
  TState now{4, 16};
  // Keeping the state undone from counts too: the oldest undo step goes.
  ASSERT_TRUE(h.Undo(now));
  EXPECT_EQ(now.id, 3);
  EXPECT_EQ(h.UndoSteps(), 0u);
  EXPECT_EQ(h.RedoSteps(), 1u);
  EXPECT_FALSE(h.Undo(now));

  h.Push({5, 26});
  EXPECT_EQ(h.UndoSteps() + h.RedoSteps(), 0u);
  EXPECT_EQ(h.Held(), 0u);

  // A current state too large to keep still lets the step be undone; only
  // the way back to it is lost.
  h.Push({6, 10});
  now = {7, 30};
  ASSERT_TRUE(h.Undo(now));
  EXPECT_EQ(now.id, 6);
  EXPECT_EQ(h.RedoSteps(), 0u);

  h.Push({8, 10});
  h.Push({9, 10});
  h.SetBound(15);
  EXPECT_EQ(h.UndoSteps(), 1u);
  ASSERT_TRUE(h.Undo(now));
  EXPECT_EQ(now.id, 9);
}

// Random walks held against a plain model: a vector of every state in order
// and a position in it, trimmed by the same rule.
TEST(History, RandomWalksAgreeWithAPlainListOfStates) {
  std::mt19937 random(38);
  for (int walk = 0; walk < 200; ++walk) {
    const std::size_t bound = 20 + random() % 60;
    History h = Make(bound);
    std::vector<TState> states;  // [0, at) undo, at is now, (at, end) redo
    std::size_t at = 0;
    TState now{0, random() % 30};
    states.push_back(now);
    const auto sum = [&] {
      std::size_t held = 0;
      for (std::size_t i = 0; i < states.size(); ++i)
        if (i != at) held += states[i].bytes;
      return held;
    };
    const auto trim = [&] {
      while (sum() > bound && at > 0) states.erase(states.begin()), --at;
      while (sum() > bound && states.size() > at + 1) states.pop_back();
    };
    int next = 1;
    for (int op = 0; op < 60; ++op) {
      const int kind = int(random() % 3);
      if (kind == 0) {
        h.Push(now);
        states.resize(at + 1);
        if (states[at].bytes > bound) {
          states = {};
          at = 0;
        } else {
          ++at;
        }
        now = {next++, random() % 30};
        states.push_back(now);
        trim();
      } else {
        const bool undo = kind == 1;
        const bool can = undo ? at > 0 : at + 1 < states.size();
        ASSERT_EQ(undo ? h.Undo(now) : h.Redo(now), can);
        if (can) {
          // A state too large to keep loses the side it would have gone to.
          const std::size_t from = at;
          at = undo ? at - 1 : at + 1;
          if (states[from].bytes > bound) {
            if (undo)
              states.resize(at + 1);
            else
              states.erase(states.begin(), states.begin() + std::ptrdiff_t(from) + 1), at = 0;
          }
          trim();
        }
      }
      ASSERT_EQ(now.id, states[at].id) << "walk " << walk << " op " << op;
      ASSERT_EQ(h.UndoSteps(), at);
      ASSERT_EQ(h.RedoSteps(), states.size() - at - 1);
      ASSERT_EQ(h.Held(), sum());
      ASSERT_LE(h.Held(), bound);
    }
  }
}

}  // namespace
