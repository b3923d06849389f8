/*
 * Ties every picture format to one table that says how each is recognised by its first bytes,
 * read, written, named by suffix and sized from its header. Reading passes the table to the byte
 * readers of FileBytes.hpp as kPictureStart, so a file is sized and refused by its header before
 * it is read whole, then decoded by its content. Writing takes the format from the path's suffix,
 * encodes the picture and hands the bytes to a TPendingFile. PictureFileSize reads only as much of
 * a file's start as its header needs.
 */
#include "formats/PictureFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "bitmap/Errors.hpp"
#include "formats/BmpFile.hpp"
#include "formats/FileBound.hpp"
#include "formats/FileBytes.hpp"
#include "formats/JpegFile.hpp"
#include "formats/PictureLimits.hpp"
#include "formats/PngFile.hpp"
#include "machine/Enumerate.hpp"

namespace {

// Lower case with the dot, as SuffixOf lowers the name before FormatOfSuffix compares them
// exactly; the first of each list is the usual one.
constexpr const char* kBmpSuffixes[] = {".bmp", ".dib"};
constexpr const char* kPngSuffixes[] = {".png"};
constexpr const char* kJpegSuffixes[] = {".jpg", ".jpeg", ".jpe", ".jfif"};

// The order matters: FormatOfContent takes the first format whose startsLike matches, BmpFormat
// takes entry 0, and messages name the formats in this order.
const TPictureFormat kFormats[] = {
    {"BMP", "Windows bitmap", kBmpSuffixes, StartsLikeBmp, DecodeBmp, EncodeBmp24, LongestBmpFile,
     BmpHeaderSize},
    {"PNG", "PNG", kPngSuffixes, StartsLikePng, DecodePng, EncodePng, LongestPngFile,
     PngHeaderSize},
    {"JPEG", "JPEG", kJpegSuffixes, StartsLikeJpeg, DecodeJpeg, EncodeJpeg, LongestJpegFile,
     JpegHeaderSize},
};

// Suffixes of picture formats neither read nor written: a name ending in one
// asks for a format we can't give, so it is refused rather than filled with
// another format's bytes.
constexpr const char* kForeignSuffixes[] = {
    ".gif", ".tif", ".tiff", ".webp", ".heic", ".heif", ".avif", ".jxl", ".jp2",
    ".j2k", ".ico", ".tga",  ".ppm",  ".pgm",  ".pbm",  ".pnm",  ".pam", ".psd",
    ".svg", ".exr", ".hdr",  ".xpm",  ".xbm",  ".pcx",  ".dng",  ".raw"};

std::string Lower(std::string s) {
  // The cast to unsigned char keeps a byte above 127 out of tolower's undefined negative range.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The name's suffix from its last dot, lower case; empty when the last component
// of the path has no dot.
std::string SuffixOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.d/file" gives empty, "x/Photo.JPG" gives
  // ".jpg", and "name." gives ".".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(path.substr(dot));
}

// Adapts the table to TStartTest::formatOf, which wants a name or nullptr.
const char* NameOfContent(std::span<const std::uint8_t> bytes) {
  const TPictureFormat* f = FormatOfContent(bytes);
  return f != nullptr ? f->name : nullptr;
}

std::optional<std::uint64_t> LongestOfContent(std::span<const std::uint8_t> head) {
  // TStartTest asks longest only of bytes that start like a format, so FormatOfContent finds one
  // here.
  return FormatOfContent(head)->longest(head);
}

const TStartTest kPictureStart = {NameOfContent, LongestOfContent};

// The most of a file's start read for its size: the markers a JPEG file may
// have before its frame header, and the frame header.
constexpr std::size_t kMostHeadBytes = (std::size_t(32) << 20) + (std::size_t(64) << 10);

// suffix must already be lower case; the search is an exact match.
const TPictureFormat* FormatOfSuffix(const std::string& suffix) {
  for (const TPictureFormat& f : kFormats)
    if (std::find(f.suffixes.begin(), f.suffixes.end(), suffix) != f.suffixes.end()) return &f;
  return nullptr;
}

}  // namespace

std::span<const TPictureFormat> PictureFormats() { return kFormats; }

const TPictureFormat& BmpFormat() { return kFormats[0]; }

const TPictureFormat* FormatOfContent(std::span<const std::uint8_t> bytes) {
  for (const TPictureFormat& f : kFormats)
    if (f.startsLike(bytes)) return &f;
  return nullptr;
}

// These overloads pass kPictureStart, so the general readers know every format in the table.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  return ReadFileBytes(path, kPictureStart);
}

std::vector<std::uint8_t> ReadStreamBytes(int fd, const std::string& source) {
  return ReadStreamBytes(fd, source, kPictureStart);
}

TBitmap DecodeFile(const std::string& path, const TPictureDecoder& decode) {
  return DecodeFile(path, decode, kPictureStart);
}

std::string FormatsReadText() {
  std::vector<std::string> names;
  for (const TPictureFormat& f : kFormats) names.emplace_back(f.name);
  return Enumerate(names);
}

std::string WriteNameProblem(const std::string& path) {
  const std::string suffix = SuffixOf(path);
  // No suffix, a known suffix, or an unknown one such as ".txt" is no problem: the last two are
  // written as BMP by FormatForName. Only a suffix in kForeignSuffixes, such as ".gif", is
  // refused.
  if (suffix.empty() || FormatOfSuffix(suffix) != nullptr) return {};
  if (std::find(std::begin(kForeignSuffixes), std::end(kForeignSuffixes), suffix) ==
      std::end(kForeignSuffixes))
    return {};
  std::vector<std::string> written;
  for (const TPictureFormat& f : kFormats) {
    std::vector<std::string> suffixes(f.suffixes.begin(), f.suffixes.end());
    written.push_back(std::string(f.name) + " (" + Enumerate(suffixes) + ")");
  }
  return path + ": can't write " + suffix + " files; pictures are written as " + Enumerate(written);
}

const TPictureFormat& FormatForName(const std::string& path) {
  if (const std::string problem = WriteNameProblem(path); !problem.empty())
    throw EFileError(problem);
  const TPictureFormat* f = FormatOfSuffix(SuffixOf(path));
  return f != nullptr ? *f : BmpFormat();
}

std::optional<TPictureSize> PictureFileSize(const std::string& path) {
  // O_NONBLOCK lets a named pipe open without waiting for a writer; fstat then refuses anything
  // but a regular file.
  const TDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Read in growing steps, so that the usual header costs one small read.
  std::vector<std::uint8_t> head;
  // The read grows by four times up to kMostHeadBytes: 4096, 16384, 65536 and so on. Each pass
  // reads only the bytes past those already held.
  std::size_t want = 4096;
  const TPictureFormat* format = nullptr;
  for (;;) {
    const std::size_t had = head.size();
    head.resize(want);
    std::size_t got = had;
    while (got < want) {
      const ssize_t n = ::read(fd.get(), head.data() + got, want - got);
      // A read interrupted by a signal is tried again rather than taken as a failure.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      got += std::size_t(n);
    }
    head.resize(got);
    // The format is chosen once, from the first bytes, and kept as the head grows.
    if (format == nullptr) format = FormatOfContent(head);
    if (format == nullptr) return std::nullopt;
    if (const auto size = format->headerSize(head)) {
      // {0, 0} means the header alone doesn't give the size, so no size is given.
      if (size->first == 0 || size->second == 0) return std::nullopt;
      return TPictureSize{int(size->first), int(size->second)};
    }
    // A short read means the file ended before its header did; past the cap nothing more is read.
    if (got < want || want >= kMostHeadBytes) return std::nullopt;  // the file ends first
    want = std::min(want * 4, kMostHeadBytes);
  }
}

TBitmap DecodePicture(std::span<const std::uint8_t> bytes, const std::string& source) {
  if (const TPictureFormat* f = FormatOfContent(bytes)) return f->decode(bytes, source);
  // Bytes of no format get this message when empty, otherwise the list of formats read.
  if (bytes.empty()) throw EInvalidGraphic(source + ": empty file");
  throw EInvalidGraphic(source + ": not a " + FormatsReadText() + " file");
}

TBitmap LoadPictureFile(const std::string& path, const TPictureFormat** format) {
  if (format == nullptr) return DecodeFile(path, DecodePicture);
  // *format is set only after a decode that returned, so a throw leaves it as it was.
  return DecodeFile(path, [format](std::span<const std::uint8_t> bytes, const std::string& source) {
    TBitmap picture = DecodePicture(bytes, source);
    *format = FormatOfContent(bytes);
    return picture;
  });
}

TBitmap LoadRegularPictureFile(const std::string& path) {
  return DecodeRegularFile(path, DecodePicture, kPictureStart);
}

std::vector<std::uint8_t> EncodePicture(const TBitmap& bmp, const TPictureFormat& format) {
  return format.encode(bmp);
}

std::vector<std::uint8_t> EncodePictureFile(const TBitmap& bmp, const std::string& path) {
  const TPictureFormat& format = FormatForName(path);
  // Checked here so the message names the path rather than a bare picture problem.
  if (const std::string problem = EncodeProblem(bmp, format.name); !problem.empty())
    throw EFileError(path + ": " + problem);
  try {
    return format.encode(bmp);
  } catch (const EInvalidGraphic& e) {
    // What the format's library refuses is told of the file it was for.
    throw EFileError(path + ": " + e.what());
  }
}

TPendingFile PreparePictureFile(const TBitmap& bmp, const std::string& path, TFlush flush) {
  return TPendingFile(EncodePictureFile(bmp, path), path, flush);
}

void SavePictureFile(const TBitmap& bmp, const std::string& path) {
  // The temporary TPendingFile is committed with a flush before rename, then destroyed at the end
  // of the statement.
  PreparePictureFile(bmp, path, TFlush::BeforeRename).Commit();
}
