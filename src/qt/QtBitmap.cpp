#include "qt/QtBitmap.hpp"

#include <cstring>

#include "bitmap/Errors.hpp"

TBitmap BitmapFromQImage(const QImage& image) {
  const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
  TBitmap bmp;
  if (bgr.isNull() && !image.isNull()) throw EOutOfMemory();
  bmp.SetSize(bgr.width(), bgr.height());
  for (int y = 0; y < bgr.height(); ++y) {
    const auto row = bmp.ScanLine(y);
    std::memcpy(row.data(), bgr.constScanLine(y), row.size());
  }
  return bmp;
}

QImage QImageView(const TBitmap& bmp) {
  if (bmp.Width() == 0 || bmp.Height() == 0) return {};
  return QImage(bmp.Bits(), bmp.Width(), bmp.Height(), qsizetype(bmp.Stride()),
                QImage::Format_BGR888);
}
