// libFuzzer target for the PNG reader behind DecodePicture. Every input that
// starts like a PNG file must end either in a picture that keeps the IHDR
// chunk's promises or in EInvalidGraphic naming the source and a reason; any
// other exception, a sanitizer report or a broken promise is a crash.
//
// Inputs that don't start like a PNG file are returned as -1: they go to the
// BMP reader, which fuzz_bmp covers, and keeping every corpus file a plain
// PNG file (rather than prepending the signature here) lets it be opened by
// the program or any viewer as it is.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "bitmap/Errors.hpp"
#include "formats/PictureFile.hpp"
#include "formats/PictureLimits.hpp"
#include "formats/PngFile.hpp"

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

// The same test as the reader's choice of format, written here on its own:
// a non-empty prefix of the signature.
bool StartsLikeSignature(std::span<const std::uint8_t> b) {
  const std::size_t n = b.size() < 8 ? b.size() : 8;
  return n > 0 && std::memcmp(b.data(), kSignature, n) == 0;
}

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

struct Chunk {
  std::size_t offset;  // of the length field
  std::uint32_t length;
  char type[5];
};

// The complete chunks after the signature, in file order, as a reader going
// through them one by one sees them; stops at the first that doesn't fit.
std::vector<Chunk> Chunks(std::span<const std::uint8_t> b) {
  std::vector<Chunk> out;
  std::size_t at = 8;
  while (b.size() >= at + 12) {
    Chunk c{at, Be32(&b[at]), {}};
    if (c.length > b.size() - at - 12) break;
    std::memcpy(c.type, &b[at + 4], 4);
    out.push_back(c);
    at += 12 + std::size_t(c.length);
  }
  return out;
}

const Chunk* Find(const std::vector<Chunk>& chunks, const char* type) {
  for (const Chunk& c : chunks)
    if (std::memcmp(c.type, type, 4) == 0) return &c;
  return nullptr;
}

// What the first IHDR chunk says, read here independently of the reader.
struct Header {
  bool present = false;
  std::int64_t width = 0, height = 0;
  int depth = 0, colourType = 0, compression = 0, filter = 0, interlace = 0;
};

Header ReadHeader(std::span<const std::uint8_t> b, const std::vector<Chunk>& chunks) {
  Header h;
  const Chunk* c = Find(chunks, "IHDR");
  if (c == nullptr || c->length != 13) return h;
  const std::uint8_t* d = &b[c->offset + 8];
  h.present = true;
  h.width = Be32(d);
  h.height = Be32(d + 4);
  h.depth = d[8];
  h.colourType = d[9];
  h.compression = d[10];
  h.filter = d[11];
  h.interlace = d[12];
  return h;
}

bool LegalDepth(int type, int depth) {
  switch (type) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

// Pictures whose IHDR promises more than this many pixels (and which are
// within the readers' limits, so they would be allocated) are skipped: a few
// hundred bytes of deflate legally describe tens of millions of 1-bit
// pixels, and filling them is memset, not parsing. Larger sizes and the
// limits themselves are covered by the reader's tests.
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 20;

void CheckMessage(const EInvalidGraphic& e, const char* source) {
  const std::size_t n = std::strlen(source);
  if (std::strncmp(e.what(), source, n) != 0 || std::strncmp(e.what() + n, ": ", 2) != 0 ||
      std::strlen(e.what()) <= n + 2)
    Broken("a message that doesn't name the source and a reason");
}

void CheckPicture(std::span<const std::uint8_t> b, const TBitmap& pic) {
  const std::vector<Chunk> chunks = Chunks(b);
  const Header h = ReadHeader(b, chunks);
  if (!h.present) Broken("a picture from a file without a readable IHDR chunk");
  if (pic.Width() != h.width) Broken("width differs from the IHDR chunk");
  if (pic.Height() != h.height) Broken("height differs from the IHDR chunk");
  if (!WithinPictureLimits(pic.Width(), pic.Height())) Broken("a picture outside the limits");
  if (!LegalDepth(h.colourType, h.depth) || h.compression != 0 || h.filter != 0 || h.interlace > 1)
    Broken("a picture from an IHDR chunk that no PNG file may have");
  const int w = pic.Width();
  if ((h.colourType & 2) == 0) {
    // Grey, with or without alpha: every pixel is grey, and a depth under 8
    // gives only the levels it can scale up to (0 and 255 for one bit).
    const int step = h.depth < 8 ? 255 / ((1 << h.depth) - 1) : 1;
    for (int y = 0; y < pic.Height(); ++y) {
      const auto row = pic.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* px = &row[std::size_t(x) * 3];
        if (px[0] != px[1] || px[1] != px[2]) Broken("a coloured pixel in a grey picture");
        if (px[0] % step != 0) Broken("a grey level the depth can't give");
      }
    }
  } else if (h.colourType == 3) {
    // Every pixel is a PLTE entry, or black for an index past its end
    // (libpng keeps 256 entries, those not in the file zeroed).
    const Chunk* plte = Find(chunks, "PLTE");
    if (plte == nullptr) Broken("a palette picture from a file without PLTE");
    std::vector<std::uint32_t> palette{0};
    const std::uint8_t* e = &b[plte->offset + 8];
    for (std::uint32_t i = 0; i + 3 <= plte->length; i += 3)
      palette.push_back(std::uint32_t(e[i + 2]) | std::uint32_t(e[i + 1]) << 8 |
                        std::uint32_t(e[i]) << 16);
    std::sort(palette.begin(), palette.end());
    std::uint32_t last = 0;  // runs of one colour are common: look up only changes
    for (int y = 0; y < pic.Height(); ++y) {
      const auto row = pic.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* px = &row[std::size_t(x) * 3];  // blue, green, red
        const std::uint32_t c =
            std::uint32_t(px[0]) | std::uint32_t(px[1]) << 8 | std::uint32_t(px[2]) << 16;
        if (c != last && !std::binary_search(palette.begin(), palette.end(), c))
          Broken("a pixel that is not in the palette");
        last = c;
      }
    }
  }
  // The writer's file, read back, is the same picture.
  TBitmap again;
  try {
    again = DecodePicture(EncodePng(pic), "round trip");
  } catch (const std::exception&) {
    Broken("an accepted picture that doesn't survive writing and reading again");
  }
  if (!(again == pic)) Broken("an accepted picture that reads back different after writing");
}

void Decode(std::span<const std::uint8_t> bytes) {
  TBitmap picture;
  try {
    picture = DecodePicture(bytes, "fuzz");
  } catch (const EInvalidGraphic& e) {
    CheckMessage(e, "fuzz");
    return;
  } catch (const std::exception&) {
    // EOutOfMemory included: what is skipped above leaves at most 2^20
    // pixels and chunks of a few KB, which no allocation should refuse.
    Broken("an exception other than EInvalidGraphic");
  }
  CheckPicture(bytes, picture);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (!StartsLikeSignature(bytes)) return -1;  // -1: not worth keeping in the corpus
  const std::vector<Chunk> chunks = Chunks(bytes);
  const Header h = ReadHeader(bytes, chunks);
  if (h.present && WithinPictureLimits(h.width, h.height) && h.width * h.height > kMaxPixels)
    return -1;
  Decode(bytes);
  // A mutation almost always breaks a chunk's CRC, which libpng refuses at
  // once; the same input with every CRC made right lets the fuzzer reach the
  // chunk contents and the pixels too.
  std::vector<std::uint8_t> fixed(bytes.begin(), bytes.end());
  bool changed = false;
  for (const Chunk& c : chunks) {
    std::uint8_t* p = &fixed[c.offset];
    const std::uint32_t crc = Crc32(p + 4, 4 + std::size_t(c.length));
    if (Be32(p + 8 + c.length) == crc) continue;
    for (int i = 0; i < 4; ++i) p[8 + c.length + i] = std::uint8_t(crc >> (24 - 8 * i));
    changed = true;
  }
  if (changed) Decode(fixed);
  return 0;
}
