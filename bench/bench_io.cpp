// Reading a large 24-bit BMP: our reader against Qt's, from a file and from
// memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <filesystem>
#include <string>

#include "BenchSupport.hpp"
#include "platform/BmpFile.hpp"
#include "platform/qt/QtBitmap.hpp"

namespace {

constexpr int kW = 4000, kH = 3000;
constexpr std::int64_t kPixels = std::int64_t(kW) * kH;

const TBitmap& Photo() {
  static const TBitmap photo = bench::PhotoLike(kW, kH, 7);
  return photo;
}

const std::vector<std::uint8_t>& FileBytes() {
  static const std::vector<std::uint8_t> bytes = EncodeBmp24(Photo());
  return bytes;
}

// Written once and removed when the program ends; the page cache holds it, so
// both readers time decoding and copying, not the disk.
const std::string& FilePath() {
  static const struct File {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("linefinder-bench-" + std::to_string(::getpid()) + ".bmp"))
                           .string();
    File() { SaveBmpFile(Photo(), path); }
    ~File() { std::filesystem::remove(path); }
  } file;
  return file.path;
}

// Qt's picture, checked pixel for pixel against the one we encoded.
bool SameAsPhoto(const QImage& image) { return BitmapFromQImage(image) == Photo(); }

void ReadFileOurs(benchmark::State& state) {
  const bool match = LoadBmpFile(FilePath()) == Photo();
  for (auto _ : state) {
    TBitmap b = LoadBmpFile(FilePath());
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
  const bool match = SameAsPhoto(QtFromMemory(bytes));
  for (auto _ : state) {
    QImage image = QtFromMemory(bytes);
    benchmark::DoNotOptimize(image.constBits());
  }
  bench::Report(state, kPixels, match);
}

}  // namespace

int main(int argc, char** argv) {
  const auto add = [](const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, fn)->UseRealTime()->Unit(benchmark::kMillisecond);
  };
  add("read-bmp-file/4000x3000/ours", ReadFileOurs);
  add("read-bmp-file/4000x3000/peer", ReadFileQt);
  add("decode-bmp-memory/4000x3000/ours", DecodeMemoryOurs);
  add("decode-bmp-memory/4000x3000/peer", DecodeMemoryQt);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FilePath();  // before timing, and removed at exit
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
