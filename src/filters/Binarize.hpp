#pragma once
#include <cstdint>

#include "bitmap/TBitmap.hpp"

// Dst becomes Src's size; each pixel turns white (255, 255, 255) when
// 2R + 4G + B > 7 * Threshold, black otherwise. Src and Dst may be the same
// bitmap. 7 * Threshold outside 32 bits raises EIntOverflow once Dst is
// resized and before any pixel is written (a picture without pixels raises
// nothing).
void Binarize(const TBitmap& Src, TBitmap& Dst, std::int32_t Threshold);
