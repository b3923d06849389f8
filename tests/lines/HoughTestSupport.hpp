/*
 * Helpers for the line-detector tests: the real trigonometric tables, built on first use, a
 * counter of full size, a cell-by-cell comparison of two counters, a sum of all votes, and
 * equality and printing for found lines so that gtest assertions can compare them and show them.
 */
#pragma once
// Shared by the line-detector tests.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "lines/Hough.hpp"

struct Tables {
  TTrigTable sin{}, cos{};
};

// The real tables, built once.
inline const Tables& RealTables() {
  static const Tables t = [] {
    Tables r;
    MakeTrigTables(r.sin, r.cos);
    return r;
  }();
  return t;
}

inline THoughCounter FullCounter() { return THoughCounter(kAngleSteps, kDistanceBins); }

inline testing::AssertionResult SameCounts(const THoughCounter& got, const THoughCounter& want) {
  // Shapes are compared first, so the loop below never reads a cell that one counter lacks.
  if (got.Rows() != want.Rows() || got.Cells() != want.Cells())
    return testing::AssertionFailure() << "shape " << got.Rows() << "x" << got.Cells() << ", want "
                                       << want.Rows() << "x" << want.Cells();
  int differing = 0;
  std::string first;
  for (int a = 0; a < got.Rows(); ++a)
    for (int k = 0; k < got.Cells(); ++k)
      if (got.At(a, k) != want.At(a, k) && differing++ == 0)
        first = "[" + std::to_string(a) + "][" + std::to_string(k) + "] is " +
                std::to_string(got.At(a, k)) + ", want " + std::to_string(want.At(a, k));
  if (differing == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << differing << " cells differ, first " << first;
}

inline long long TotalVotes(const THoughCounter& c) {
  long long n = 0;
  for (int a = 0; a < c.Rows(); ++a)
    for (const auto v : c.Row(a)) n += v;
  return n;
}

inline bool operator==(const THoughLine& a, const THoughLine& b) {
  return a.Step == b.Step && a.Distance == b.Distance && a.Votes == b.Votes;
}
inline std::ostream& operator<<(std::ostream& os, const THoughLine& l) {
  return os << "{step " << l.Step << ", distance " << l.Distance << ", votes " << l.Votes << "}";
}
