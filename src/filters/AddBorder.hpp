#pragma once
#include "bitmap/TBitmap.hpp"

// Grows Bmp by one pixel on every side; each new pixel repeats the nearest
// picture pixel. A bitmap without pixels grows to (w + 2) x (h + 2) zeroed
// pixels.
void AddBorder(TBitmap& Bmp);
