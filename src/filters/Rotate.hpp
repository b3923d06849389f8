#pragma once
#include "bitmap/TBitmap.hpp"

// Dst becomes Src turned counter-clockwise by Degrees (as seen on the screen,
// rows running down) about its centre ((W - 1) / 2, (H - 1) / 2), with pixel
// centres at whole coordinates, in Src's size. Each channel is interpolated
// bilinearly between the four source pixels around the point, rounded to the
// nearest level; pixels beyond Src's edge count as white, so corners turned in
// from outside are white. A turn by 0 copies Src exactly. Src and Dst must be
// different bitmaps.
void Rotate(const TBitmap& Src, TBitmap& Dst, double Degrees);
