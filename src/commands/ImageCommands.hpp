#pragma once
// The image commands with the meaning the window gives them. Each works on a
// temporary and returns the new shown picture, so a command that fails
// leaves both of the caller's pictures as they were.
#include <vector>

#include "lines/Hough.hpp"
#include "platform/TBitmap.hpp"

constexpr int kBinarizeThreshold = 180;
constexpr int kLinesToDraw = 10;

// The loaded picture in black and white.
TBitmap BinarizeCommand(const TBitmap& source);
// The edge map of the loaded picture, 2 pixels wider and higher.
TBitmap EdgesCommand(const TBitmap& source);
// The shown picture with its ten strongest lines drawn in red; the lines are
// appended to *drawn when it is given.
TBitmap LinesCommand(const TBitmap& shown, std::vector<THoughLine>* drawn = nullptr);
