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
  const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
  if (data == nullptr) throw Exception(kClipboardCannotOpen);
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
