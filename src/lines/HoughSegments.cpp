#include "lines/HoughSegments.hpp"

// Stand-in until the search is written: finds nothing, draws nothing.
std::vector<THoughSegment> FindHoughSegments(const TBitmap&, THoughCounter&, const TTrigTable&,
                                             const TTrigTable&, const THoughSegmentSearch&) {
  return {};
}

void DrawHoughSegments(TBitmap&, std::span<const THoughSegment>) {}
