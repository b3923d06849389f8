// Our reader held against Qt's on files both should read alike.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <cstdlib>

#include "BmpVariants.hpp"
#include "formats/BmpFile.hpp"
#include "formats/PictureFile.hpp"

namespace {

// The bytes are wrapped in a buffer and read with the format forced to "bmp", so Qt does not pick
// a reader from the content; the caller checks isNull on the converted result to learn whether the
// read failed.
QImage QtDecode(const Bytes& file, QString* error) {
  QByteArray data(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "bmp");
  // The error text is taken whether or not the read worked; callers print it only when the image
  // is null.
  QImage image = reader.read();
  *error = reader.errorString();
  // Converting to RGB32 gives every BMP variant, paletted or not, one layout for qRed, qGreen and
  // qBlue to read.
  return image.convertToFormat(QImage::Format_RGB32);
}

// Compares the top `bits` bits of every channel, leaving out the pixels marked
// '-' in `skipped`; returns the first difference.
std::string FirstDifference(const TBitmap& ours, const QImage& qt, int bits,
                            const std::vector<std::string>& skipped = {}) {
  // Sizes are checked first because the loop below runs over Qt's width and height and indexes our
  // bitmap with them.
  if (ours.Width() != qt.width() || ours.Height() != qt.height())
    return "size " + std::to_string(ours.Width()) + " x " + std::to_string(ours.Height()) +
           " against Qt's " + std::to_string(qt.width()) + " x " + std::to_string(qt.height());
  // For example, bits 5 gives drop 3, so channels 0xF8 and 0xFF both shift to 31 and count as
  // equal.
  const int drop = 8 - bits;
  for (int y = 0; y < qt.height(); ++y)
    for (int x = 0; x < qt.width(); ++x) {
      // A non-empty `skipped` is indexed by row then column, so it needs at least Qt's height rows
      // of at least its width characters.
      if (!skipped.empty() && skipped[y][x] == '-') continue;
      const TColor c = ours.Pixel(x, y);
      const QRgb q = qt.pixel(x, y);
      // Our colour is unpacked with red in the low byte and blue in the third, so both arrays are
      // in red, green, blue order.
      const int mine[3] = {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
      const int theirs[3] = {qRed(q), qGreen(q), qBlue(q)};
      for (int i = 0; i < 3; ++i)
        if (mine[i] >> drop != theirs[i] >> drop) {
          char buf[128];
          std::snprintf(buf, sizeof buf, "pixel (%d, %d): ours %02X%02X%02X, Qt's %02X%02X%02X", x,
                        y, mine[0], mine[1], mine[2], theirs[0], theirs[1], theirs[2]);
          return buf;
        }
    }
  // An empty string means no difference, so a failing EXPECT_EQ against "" prints the message.
  return {};
}

}  // namespace

class bmpAgainstQt : public testing::TestWithParam<BmpVariant> {};

TEST_P(bmpAgainstQt, SamePixelsAsQImageReader) {
  const BmpVariant& v = GetParam();
  // A non-empty qtDiffers marks a variant Qt reads differently; its text becomes the skip reason.
  if (!v.qtDiffers.empty()) GTEST_SKIP() << v.qtDiffers;
  QString error;
  const QImage qt = QtDecode(v.file, &error);
  ASSERT_FALSE(qt.isNull()) << "Qt: " << error.toStdString();
  EXPECT_EQ(FirstDifference(DecodeBmp(v.file, v.name), qt, v.qtBits, v.skipped), "");
}

// Each variant's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Variants, bmpAgainstQt, testing::ValuesIn(ValidBmpVariants()),
                         [](const auto& info) { return info.param.name; });

TEST(bmpSamples, SameAsQImageReader) {
  const char* dir = std::getenv("LINEFINDER_SAMPLES");
  ASSERT_NE(dir, nullptr) << "LINEFINDER_SAMPLES is not set";
  const QStringList names = QDir(dir).entryList({"*.bmp"}, QDir::Files, QDir::Name);
  ASSERT_FALSE(names.isEmpty()) << "no samples in " << dir;
  for (const QString& name : names) {
    const std::string path = std::string(dir) + "/" + name.toStdString();
    SCOPED_TRACE(path);
    const Bytes file = ReadFileBytes(path);
    QString error;
    const QImage qt = QtDecode(file, &error);
    ASSERT_FALSE(qt.isNull()) << "Qt: " << error.toStdString();
    // Samples are compared with all 8 bits, that is, exactly.
    EXPECT_EQ(FirstDifference(LoadPictureFile(path), qt, 8), "");
  }
}
