#pragma once
// Between Qt images and our bitmaps.
#include <QImage>

#include "bitmap/TBitmap.hpp"

// A copy of any QImage at 24 bits a pixel, colours kept (alpha dropped).
TBitmap BitmapFromQImage(const QImage& image);

// A view of the bitmap's rows without a copy; valid while the bitmap is
// neither resized nor destroyed.
QImage QImageView(const TBitmap& bmp);
