// Reading large pictures: a 24-bit BMP against Qt's reader, from a file and
// from memory; a 12-megapixel JPEG file (4:2:0, quality 90, as cameras write
// them) against OpenCV's imread and Qt's QImageReader, which decode with the
// same libjpeg-turbo.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstring>
#include <filesystem>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "BenchSupport.hpp"
#include "JpegBuilder.hpp"
#include "formats/BmpFile.hpp"
#include "formats/JpegFile.hpp"
#include "formats/PictureFile.hpp"
#include "qt/QtBitmap.hpp"

namespace {

// 4000 x 3000 is 12,000,000 pixels; kPixels is the count every benchmark passes to bench::Report,
// so all rows are scaled by the same picture size.
constexpr int kW = 4000, kH = 3000;
constexpr std::int64_t kPixels = std::int64_t(kW) * kH;

// The picture is built once, on the first call, with seed 7; every encoded file and memory buffer
// comes from it, so readers can be checked against it exactly.
const TBitmap& Photo() {
  static const TBitmap photo = bench::PhotoLike(kW, kH, 7);
  return photo;
}

// The 24-bit BMP encoding of Photo, kept in memory; the memory benchmarks decode these very bytes,
// and FilePath's file holds the same picture.
const std::vector<std::uint8_t>& FileBytes() {
  static const std::vector<std::uint8_t> bytes = EncodeBmp24(Photo());
  return bytes;
}

// Written once and removed when the program ends; the page cache holds it, so
// both readers time decoding and copying, not the disk.
const std::string& FilePath() {
  // The constructor writes the file on the first call and the destructor removes it when statics
  // are destroyed at exit; the process id in the name keeps runs at the same time from sharing one
  // file.
  static const struct File {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("linefinder-bench-" + std::to_string(::getpid()) + ".bmp"))
                           .string();
    File() { SavePictureFile(Photo(), path); }
    ~File() { std::filesystem::remove(path); }
  } file;
  return file.path;
}

const std::vector<std::uint8_t>& JpegBytes() {
  static const std::vector<std::uint8_t> bytes = BuildJpeg(Photo(), JpegLayout{});
  return bytes;
}

const std::string& JpegPath() {
  static const struct File {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("linefinder-bench-" + std::to_string(::getpid()) + ".jpg"))
                           .string();
    // The JPEG bytes are written as they stand rather than encoded again from Photo, so the file
    // holds exactly the stream JpegPixels decodes.
    File() { TPendingFile(JpegBytes(), path, TFlush::LeftToTheSystem).Commit(); }
    ~File() { std::filesystem::remove(path); }
  } file;
  return file.path;
}

// The decoded JPEG; every reader must give exactly these pixels.
const TBitmap& JpegPixels() {
  // Decoded from the bytes in memory, not from the file, so the reference does not depend on the
  // file reader being timed.
  static const TBitmap pixels = DecodeJpeg(JpegBytes(), "memory");
  return pixels;
}

bool SameAsJpeg(const cv::Mat& m) {
  // A wrong type or size fails at once; otherwise each row's kW * 3 bytes are compared through
  // each side's own row pointer.
  if (m.type() != CV_8UC3 || m.cols != kW || m.rows != kH) return false;
  for (int y = 0; y < kH; ++y)
    if (std::memcmp(m.ptr(y), JpegPixels().ScanLine(y).data(), std::size_t(kW) * 3) != 0)
      return false;
  return true;
}

void ReadJpegOurs(benchmark::State& state) {
  // The check runs once, before and outside the timed loop, so its cost is not measured; its
  // result goes into the report.
  const bool match = LoadPictureFile(JpegPath()) == JpegPixels();
  for (auto _ : state) {
    TBitmap b = LoadPictureFile(JpegPath());
    // Using the pixel pointer keeps the compiler from dropping the decode as unused.
    benchmark::DoNotOptimize(b.Bits());
  }
  bench::Report(state, kPixels, match);
}

void ReadJpegOpenCv(benchmark::State& state) {
  const bool match = SameAsJpeg(cv::imread(JpegPath(), cv::IMREAD_COLOR));
  for (auto _ : state) {
    cv::Mat m = cv::imread(JpegPath(), cv::IMREAD_COLOR);
    benchmark::DoNotOptimize(m.data);
  }
  bench::Report(state, kPixels, match);
}

void ReadJpegQt(benchmark::State& state) {
  const QString path = QString::fromStdString(JpegPath());
  // Qt's image is turned into a TBitmap first, so the comparison is the same pixel equality the
  // other readers use.
  const bool match = BitmapFromQImage(QImageReader(path).read()) == JpegPixels();
  for (auto _ : state) {
    // A new reader each pass, so each iteration opens and decodes the file again.
    QImage image = QImageReader(path).read();
    benchmark::DoNotOptimize(image.constBits());
  }
  bench::Report(state, kPixels, match);
}

// Qt's picture, checked pixel for pixel against the one we encoded.
bool SameAsPhoto(const QImage& image) { return BitmapFromQImage(image) == Photo(); }

void ReadFileOurs(benchmark::State& state) {
  const bool match = LoadPictureFile(FilePath()) == Photo();
  for (auto _ : state) {
    TBitmap b = LoadPictureFile(FilePath());
    benchmark::DoNotOptimize(b.Bits());
  }
  bench::Report(state, kPixels, match);
}

void ReadFileQt(benchmark::State& state) {
  const QString path = QString::fromStdString(FilePath());
  const bool match = SameAsPhoto(QImageReader(path).read());
  for (auto _ : state) {
    QImage image = QImageReader(path).read();
    benchmark::DoNotOptimize(image.constBits());
  }
  bench::Report(state, kPixels, match);
}

void DecodeMemoryOurs(benchmark::State& state) {
  const bool match = DecodeBmp(FileBytes(), "memory") == Photo();
  for (auto _ : state) {
    TBitmap b = DecodeBmp(FileBytes(), "memory");
    benchmark::DoNotOptimize(b.Bits());
  }
  bench::Report(state, kPixels, match);
}

// The buffer and the reader exist only for this call; naming the format "bmp" spares the reader
// from guessing it from the bytes.
QImage QtFromMemory(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return QImageReader(&buffer, "bmp").read();
}

void DecodeMemoryQt(benchmark::State& state) {
  // fromRawData: Qt reads our bytes in place, as DecodeBmp does.
  const QByteArray bytes = QByteArray::fromRawData(
      reinterpret_cast<const char*>(FileBytes().data()), qsizetype(FileBytes().size()));
  // The raw bytes stay valid for the whole benchmark because FileBytes holds them in a static.
  const bool match = SameAsPhoto(QtFromMemory(bytes));
  for (auto _ : state) {
    QImage image = QtFromMemory(bytes);
    benchmark::DoNotOptimize(image.constBits());
  }
  bench::Report(state, kPixels, match);
}

}  // namespace

int main(int argc, char** argv) {
  // Each benchmark is timed by wall-clock time and reported in milliseconds.
  const auto add = [](const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, fn)->UseRealTime()->Unit(benchmark::kMillisecond);
  };
  add("read-bmp-file/4000x3000/ours", ReadFileOurs);
  add("read-bmp-file/4000x3000/peer", ReadFileQt);
  add("decode-bmp-memory/4000x3000/ours", DecodeMemoryOurs);
  add("decode-bmp-memory/4000x3000/peer", DecodeMemoryQt);
  // ReadJpegOurs is registered twice, once beside each peer, so each pair of rows is measured in
  // the same stretch of the run.
  add("read-jpeg-file-vs-opencv/4000x3000/ours", ReadJpegOurs);
  add("read-jpeg-file-vs-opencv/4000x3000/peer", ReadJpegOpenCv);
  add("read-jpeg-file-vs-qt/4000x3000/ours", ReadJpegOurs);
  add("read-jpeg-file-vs-qt/4000x3000/peer", ReadJpegQt);
  benchmark::Initialize(&argc, argv);
  // Initialize takes out the flags it knows; anything left over ends the program with 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FilePath();  // before timing, and removed at exit
  // The JPEG is likewise written before any timing, so no benchmark pays for creating it.
  JpegPath();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
