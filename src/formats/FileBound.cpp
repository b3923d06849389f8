#include "formats/FileBound.hpp"

#include <algorithm>

#include "formats/PictureLimits.hpp"

namespace {

// Room beside the pixel data: a BMP may carry a little after its rows; PNG
// and JPEG files carry profiles, text and other chunks or markers, each
// usually far below this.
constexpr std::uint64_t kBmpRoom = std::uint64_t(64) << 10;
constexpr std::uint64_t kChunkRoom = std::uint64_t(16) << 20;
// The markers a JPEG file may have before its frame header.
constexpr std::uint64_t kMostBeforeJpegFrame = std::uint64_t(32) << 20;
// More than a block can take at the worst Huffman or arithmetic coding of
// its 64 coefficients, with every byte stuffed, over several scans.
constexpr std::uint64_t kMostJpegBlockBytes = 1024;

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
         std::uint32_t(p[3]);
}
std::uint16_t Be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }

}  // namespace

namespace {

// What a BMP file's header says of its pixels, once its first bytes hold it.
struct TBmpHeader {
  bool refused;  // a header the reader refuses; the rest is then unset
  std::uint32_t headerSize = 0;
  std::int64_t width = 0, rows = 0;
  std::uint32_t bits = 0, compression = 0;
};

std::optional<TBmpHeader> ReadBmpHeader(std::span<const std::uint8_t> head) {
  if (head.size() < 18) return std::nullopt;
  const std::uint32_t headerSize = Le32(&head[14]);
  if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 &&
      headerSize != 108 && headerSize != 124)
    return TBmpHeader{true};
  if (head.size() < 14 + headerSize) return std::nullopt;
  const std::uint8_t* h = &head[14];
  const bool os2 = headerSize == 12;
  const std::int64_t width = os2 ? Le16(h + 4) : std::int32_t(Le32(h + 4));
  const std::int64_t height = os2 ? Le16(h + 6) : std::int32_t(Le32(h + 8));
  const std::uint32_t bits = os2 ? Le16(h + 10) : Le16(h + 14);
  const std::uint32_t compression = os2 ? 0 : Le32(h + 16);
  const std::int64_t rows = height < 0 ? -height : height;
  if (!WithinPictureLimits(width, rows) || compression > 3 ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return TBmpHeader{true};
  return TBmpHeader{false, headerSize, width, rows, bits, compression};
}

}  // namespace

std::optional<std::uint64_t> LongestBmpFile(std::span<const std::uint8_t> head) {
  const std::optional<TBmpHeader> header = ReadBmpHeader(head);
  if (!header) return std::nullopt;
  if (header->refused) return 0;
  const auto [refused, headerSize, width, rows, bits, compression] = *header;
  const std::uint8_t* h = &head[14];
  // RLE: a run of one pixel takes two bytes, and each row ends with two.
  const bool rle = compression == 1 || compression == 2;
  const std::uint64_t rowBytes =
      rle ? 2 * std::uint64_t(width) + 2 : (std::uint64_t(width) * bits + 31) / 32 * 4;
  std::uint64_t end = std::uint64_t(Le32(&head[10])) + rowBytes * std::uint64_t(rows) + 2;
  // A version 5 header's colour profile may follow the pixels.
  if (headerSize == 124) end = std::max(end, 14 + std::uint64_t(Le32(h + 112)) + Le32(h + 116));
  return end + kBmpRoom;
}

std::optional<THeaderSize> BmpHeaderSize(std::span<const std::uint8_t> head) {
  const std::optional<TBmpHeader> header = ReadBmpHeader(head);
  if (!header) return std::nullopt;
  if (header->refused) return THeaderSize{0, 0};
  return THeaderSize{std::uint32_t(header->width), std::uint32_t(header->rows)};
}

namespace {

// PNG's IHDR, once the first bytes hold it: the signature, then the chunk's
// length, type, 13 bytes and CRC.
struct TPngHeader {
  bool refused;  // a header the reader refuses; the rest is then unset
  std::uint32_t width = 0, height = 0;
  unsigned channels = 0, depth = 0;
};

std::optional<TPngHeader> ReadPngHeader(std::span<const std::uint8_t> head) {
  if (head.size() < 33) return std::nullopt;
  if (Be32(&head[8]) != 13 || !std::equal(&head[12], &head[16], "IHDR")) return TPngHeader{true};
  const std::uint32_t width = Be32(&head[16]), height = Be32(&head[20]);
  const unsigned depth = head[24], colour = head[25];
  unsigned channels = 0;
  switch (colour) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return TPngHeader{true};
  }
  if (!WithinPictureLimits(width, height) || depth == 0 || depth > 16) return TPngHeader{true};
  return TPngHeader{false, width, height, channels, depth};
}

}  // namespace

std::optional<std::uint64_t> LongestPngFile(std::span<const std::uint8_t> head) {
  const std::optional<TPngHeader> header = ReadPngHeader(head);
  if (!header) return std::nullopt;
  if (header->refused) return 0;
  const std::uint64_t raw =
      std::uint64_t(header->height) *
      ((std::uint64_t(header->width) * header->channels * header->depth + 7) / 8 + 1);
  // Twice the filtered rows cover interlacing's extra rows, deflate's stored
  // blocks and the chunks the data is cut into.
  return 8 + 25 + 2 * raw + kChunkRoom;
}

std::optional<THeaderSize> PngHeaderSize(std::span<const std::uint8_t> head) {
  const std::optional<TPngHeader> header = ReadPngHeader(head);
  if (!header) return std::nullopt;
  if (header->refused) return THeaderSize{0, 0};
  return THeaderSize{header->width, header->height};
}

namespace {

// Where a JPEG file's frame header is, from its first bytes.
struct TJpegFrame {
  enum class TFound { More, Refused, TooFar, Frame } found;
  std::uint64_t pos = 0;  // TooFar: where the walk stopped; Frame: the marker's offset
  bool exif = false;      // an APP1 EXIF segment comes before it
};

TJpegFrame FindJpegFrame(std::span<const std::uint8_t> head) {
  using enum TJpegFrame::TFound;
  static const std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
  std::uint64_t pos = 2;  // past SOI
  bool exif = false;
  for (;;) {
    if (pos > kMostBeforeJpegFrame) return {TooFar, pos};  // markers without end before any frame
    if (pos + 2 > head.size()) return {More};
    if (head[pos] != 0xFF) return {Refused};
    const std::uint8_t marker = head[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      pos += 2;
      continue;
    }
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return {Refused};  // no frame before it
    if (pos + 4 > head.size()) return {More};
    const std::uint16_t length = Be16(&head[pos + 2]);
    if (length < 2) return {Refused};
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (!frame) {
      if (marker == 0xE1 && length >= 2 + sizeof kExif) {
        if (pos + 4 + sizeof kExif > head.size()) return {More};
        exif = exif || std::equal(std::begin(kExif), std::end(kExif), &head[pos + 4]);
      }
      pos += 2 + std::uint64_t(length);
      continue;
    }
    if (pos + 2 + length > head.size()) return {More};
    return {Frame, pos, exif};
  }
}

}  // namespace

std::optional<std::uint64_t> LongestJpegFile(std::span<const std::uint8_t> head) {
  using enum TJpegFrame::TFound;
  const TJpegFrame found = FindJpegFrame(head);
  if (found.found == More) return std::nullopt;
  if (found.found == Refused) return 0;
  if (found.found == TooFar) return found.pos;
  const std::uint64_t pos = found.pos;
  const std::uint16_t length = Be16(&head[pos + 2]);
  const std::uint8_t* f = &head[pos + 4];
  const std::uint32_t height = Be16(f + 1), width = Be16(f + 3), components = f[5];
  if (width == 0 || height == 0 || components == 0 || length < 8 + 3 * components) return 0;
  std::uint32_t hMost = 0, vMost = 0, perMcu = 0;
  for (std::uint32_t c = 0; c < components; ++c) {
    const std::uint32_t hs = f[7 + 3 * c] >> 4, vs = f[7 + 3 * c] & 15;
    if (hs == 0 || vs == 0) return 0;
    hMost = std::max(hMost, hs);
    vMost = std::max(vMost, vs);
    perMcu += hs * vs;
  }
  const std::uint64_t mcus = std::uint64_t((width + 8 * hMost - 1) / (8 * hMost)) *
                             ((height + 8 * vMost - 1) / (8 * vMost));
  return pos + 2 + length + mcus * perMcu * kMostJpegBlockBytes + kChunkRoom;
}

std::optional<THeaderSize> JpegHeaderSize(std::span<const std::uint8_t> head) {
  using enum TJpegFrame::TFound;
  const TJpegFrame found = FindJpegFrame(head);
  if (found.found == More) return std::nullopt;
  if (found.found != Frame || found.exif || Be16(&head[found.pos + 2]) < 8)
    return THeaderSize{0, 0};
  const std::uint8_t* f = &head[found.pos + 4];
  const std::uint32_t height = Be16(f + 1), width = Be16(f + 3);
  if (width == 0 || height == 0) return THeaderSize{0, 0};
  return THeaderSize{width, height};
}
