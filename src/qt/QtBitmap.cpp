#include "qt/QtBitmap.hpp"

#include <algorithm>
#include <cstring>

#include "bitmap/Errors.hpp"

namespace {

// Qt converts an image of 2^16 pixels or more on its global thread pool and
// waits for the pieces; where no thread can be started (memory short) it
// waits for ever. Pieces below that size are converted on the calling
// thread, to the same pixels.
constexpr qsizetype kPiecePixels = (qsizetype(1) << 16) - 1;

}  // namespace

TBitmap BitmapFromQImage(const QImage& image) {
  TBitmap bmp;
  if (image.isNull()) return bmp;
  bmp.SetSize(image.width(), image.height());
  const int pieceWidth = int(std::min<qsizetype>(image.width(), kPiecePixels));
  const int pieceRows = int(std::max<qsizetype>(1, kPiecePixels / pieceWidth));
  for (int y0 = 0; y0 < image.height(); y0 += pieceRows) {
    const int rows = std::min(pieceRows, image.height() - y0);
    for (int x0 = 0; x0 < image.width(); x0 += pieceWidth) {
      const int columns = std::min(pieceWidth, image.width() - x0);
      const QImage piece = image.copy(x0, y0, columns, rows);
      const QImage bgr = piece.isNull() ? piece : piece.convertToFormat(QImage::Format_BGR888);
      if (bgr.isNull()) throw EOutOfMemory();
      for (int y = 0; y < rows; ++y)
        std::memcpy(bmp.ScanLine(y0 + y).data() + 3 * std::size_t(x0), bgr.constScanLine(y),
                    3 * std::size_t(columns));
    }
  }
  return bmp;
}

QImage QImageView(const TBitmap& bmp) {
  if (bmp.Width() == 0 || bmp.Height() == 0) return {};
  return QImage(bmp.Bits(), bmp.Width(), bmp.Height(), qsizetype(bmp.Stride()),
                QImage::Format_BGR888);
}
