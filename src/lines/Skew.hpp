#pragma once
#include "bitmap/TBitmap.hpp"

// How far a page's text lines are turned from the horizontal.
struct TSkew {
  // Counter-clockwise positive (the lines rise to the right), from
  // -kLargestSkew to kLargestSkew; 0 when Confidence is 0.
  double Degrees = 0;
  // From 0 (nothing to go by: a blank page, a photograph alone, noise) to 1
  // (rows of text or rules that stand out clearly at one angle).
  double Confidence = 0;
};

// Beyond this a page is a quarter turn, not a skew.
inline constexpr double kLargestSkew = 45;

// The skew of Page's darkness (none from 2R + 4G + B = 7 x 192 up, full from
// 7 x 64 down): the angle at which its projection along lines across the page
// changes most sharply from one line to the next, found on reduced copies of
// the page first, then on the page itself.
TSkew FindSkew(const TBitmap& Page);
