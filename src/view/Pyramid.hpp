#pragma once
// Reduced copies of one picture for drawing it below 100 %: level k is the
// picture at 1 / 2^k, each level made from the one before by 2 x 2 blocks.
#include <vector>

#include "bitmap/TBitmap.hpp"

// One 2 x 2 reduction: each pixel of dst is the rounded average of its block
// in src (a block at an odd right or bottom edge is the 2 or 1 pixels there),
// except that a block holding a pixel of the line colour (clRed, what line
// detection draws) becomes that colour. The lines found are one pixel wide and
// the reason the user looks at the picture; averaged, a red line on white
// fades to pink after two levels and to nothing after five, while the
// exception keeps it pure red at every level. A photograph rarely holds
// exactly (255, 0, 0), and where it does the spot only grows by a pixel.
// dst becomes ceil(w / 2) x ceil(h / 2).
void HalvePicture(const TBitmap& src, TBitmap& dst);

// Whether every pixel of picture is black, white or the line colour: a
// binarized page or an edge map, with or without the lines drawn on it.
bool IsTwoLevel(const TBitmap& picture);

// The 2 x 2 reduction for a two-level picture: each pixel of dst is the line
// colour where its block holds one, else the darkest of its block, channel by
// channel (black where it holds a black pixel). Averaged, the one-pixel
// strokes of an edge map fade to grey and then to nothing; kept darkest, they
// stay black at every level. dst's size is HalvePicture's.
void HalveDarkest(const TBitmap& src, TBitmap& dst);

// The levels of one picture, made when first asked for and kept until Clear:
// by HalveDarkest for a two-level picture, by HalvePicture for any other.
class TPyramid {
public:
  // Forgets the levels; the owner calls it whenever the picture changes.
  void Clear() { levels_.clear(); }
  // Level k >= 1 of picture, the levels made first if Clear was called since.
  // Levels stop at 1 x 1; a larger k gives the last. EOutOfMemory when the
  // levels can't be had (nothing is kept then).
  const TBitmap& Level(const TBitmap& picture, int k);

private:
  std::vector<TBitmap> levels_;  // levels_[k - 1] is level k
};
