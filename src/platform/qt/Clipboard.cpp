/*
 * Reads the clipboard's picture as a TBitmap: BMP bytes go through DecodeBmp, any other image Qt
 * offers goes through BitmapFromQImage, and a clipboard with no picture yields std::nullopt rather
 * than an error.
 */
#include "platform/qt/Clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <span>

#include "platform/BmpFile.hpp"
#include "platform/Errors.hpp"
#include "platform/qt/QtBitmap.hpp"

std::optional<TBitmap> ClipboardPicture() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) throw Exception(kClipboardCannotOpen);
  // Some platforms hand out no data at all for an empty clipboard.
  const QMimeData* data = clipboard->mimeData();
  if (data == nullptr) return std::nullopt;
  // image/bmp is checked first so the program's own reader decodes it; an announced format that
  // hands over no bytes is an error, not an empty clipboard.
  if (data->hasFormat(QStringLiteral("image/bmp"))) {
    const QByteArray bytes = data->data(QStringLiteral("image/bmp"));
    if (bytes.isEmpty()) throw Exception(kClipboardUnsupported);
    return DecodeBmp(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                               std::size_t(bytes.size())),
                     "clipboard");
  }
  if (!data->hasImage()) return std::nullopt;
  const QImage image = qvariant_cast<QImage>(data->imageData());
  if (image.isNull()) throw Exception(kClipboardUnsupported);
  return BitmapFromQImage(image);
}
