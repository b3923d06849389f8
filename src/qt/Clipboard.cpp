/*
 * Moves pictures between TBitmap and the system clipboard: pasting prefers image/bmp through
 * DecodeBmp and falls back to Qt's image decoding, while copying offers both a 24-bit BMP and a
 * PNG in one QMimeData.
 */
#include "qt/Clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <memory>
#include <span>
#include <vector>

#include "bitmap/Errors.hpp"
#include "formats/BmpFile.hpp"
#include "formats/PictureFile.hpp"
#include "formats/PngFile.hpp"
#include "qt/QtBitmap.hpp"

std::optional<TBitmap> ClipboardPicture() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) throw Exception(kClipboardCannotOpen);
  // Some platforms hand out no data at all for an empty clipboard.
  const QMimeData* data = clipboard->mimeData();
  if (data == nullptr) return std::nullopt;
  // Checked before hasImage so BMP bytes reach the program's own reader and its messages; an
  // announced but empty image/bmp is an error.
  if (data->hasFormat(QStringLiteral("image/bmp"))) {
    const QByteArray bytes = data->data(QStringLiteral("image/bmp"));
    if (bytes.isEmpty()) throw Exception(kClipboardUnsupported);
    return DecodeBmp(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                               std::size_t(bytes.size())),
                     "clipboard");
  }
  if (!data->hasImage()) return std::nullopt;
  const QImage image = qvariant_cast<QImage>(data->imageData());
  // hasImage reported a picture but none could be taken, so this throws rather than reporting an
  // empty clipboard.
  if (image.isNull()) throw Exception(kClipboardUnsupported);
  return BitmapFromQImage(image);
}

namespace {
// Copies the encoder's bytes into a QByteArray for QMimeData::setData.
QByteArray ToByteArray(const std::vector<std::uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}
}  // namespace

void SetClipboardPicture(const TBitmap& bmp) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) throw Exception(kClipboardCannotOpen);
  // Both encodings are made before the clipboard changes, so a failure
  // leaves what was on it.
  auto data = std::make_unique<QMimeData>();
  data->setData(QStringLiteral("image/bmp"), ToByteArray(EncodeBmp24(bmp)));
  data->setData(QStringLiteral("image/png"), ToByteArray(EncodePng(bmp)));
  clipboard->setMimeData(data.release());  // the clipboard takes ownership
}
