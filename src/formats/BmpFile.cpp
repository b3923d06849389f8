/*
 * Decodes BMP files into 3-byte-per-pixel TBitmaps and encodes a TBitmap as an uncompressed 24-bit
 * BMP. DecodeBmp runs a one-shot Decoder whose Run reads and checks everything in a fixed order
 * (file header, info header, size and depth checks, masks, pixel offset, palette) before any pixel
 * is written; later steps rely on fields the earlier ones set. Pixels then come from whole
 * uncompressed rows or from RLE8/RLE4 codes. Every failure throws EInvalidGraphic prefixed with
 * the source name. Output bytes keep the file's blue-green-red order.
 */
#include "formats/BmpFile.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "bitmap/Checked.hpp"
#include "bitmap/Errors.hpp"
#include "formats/PictureLimits.hpp"

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

// The header's compression field; CheckInfo rejects any value above kBiBitfields.
enum : std::uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3 };

// Callers guarantee that the bytes read lie inside the buffer.
std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
// Little-endian, like every multi-byte field in the format.
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

// Only for error texts, e.g. 0x7C00 prints as 0x00007C00.
std::string Hex32(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", unsigned(v));
  return buf;
}

// Count(1, "byte", "bytes") gives "1 byte"; any other n takes the plural.
std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Bit replication: the n-bit value v fills 8 bits with copies of itself, so
// the largest n-bit value becomes 255 and 0 stays 0. Indexed [n][v], n = 1..8.
struct WidenTable {
  // Row 0 stays zero and is never indexed, since Channel keeps bits at 1..8.
  std::array<std::array<std::uint8_t, 256>, 9> to8{};
  constexpr WidenTable() {
    for (int n = 1; n <= 8; ++n)
      for (int v = 0; v < (1 << n); ++v) {
        int r = 0;
        // Worked for n = 5, v = 31: pos 3 gives 248, pos -2 ORs in 31 >> 2 = 7, giving 255; v = 16
        // gives 128 | 4 = 132. For n = 8 the loop runs once with pos 0.
        for (int pos = 8 - n;; pos -= n) {
          r |= pos >= 0 ? v << pos : v >> -pos;
          if (pos <= 0) break;
        }
        to8[n][v] = std::uint8_t(r);
      }
  }
};
constexpr WidenTable kWiden;

// One colour channel of a bit-field pixel, already cut to its top 8 bits.
struct Channel {
  unsigned shift = 0;
  unsigned bits = 0;  // 1..8
  std::uint8_t Get(std::uint32_t px) const {
    return kWiden.to8[bits][(px >> shift) & ((1u << bits) - 1)];
  }
};

// The mask must be nonzero, as __builtin_ctz is undefined on 0; SetMasks rejects zero masks before
// calling this. Wider fields keep their top 8 bits: mask 0x3FF00000 has shift 20, bits 10,
// becoming shift 22, bits 8.
Channel ChannelOf(std::uint32_t mask) {
  Channel c;
  c.shift = unsigned(__builtin_ctz(mask));
  c.bits = unsigned(__builtin_popcount(mask));
  if (c.bits > 8) {
    c.shift += c.bits - 8;
    c.bits = 8;
  }
  return c;
}

class Decoder {
public:
  Decoder(std::span<const std::uint8_t> bytes, const std::string& source)
      : b_(bytes), source_(source) {}

  TBitmap Run() {
    ReadHeaders();
    TBitmap out;
    // RLE data may skip pixels with deltas or end a line or the picture early, so every pixel
    // first gets palette entry 0.
    if (compression_ == kBiRle8 || compression_ == kBiRle4) {
      out.SetSizeUninitialised(w_, h_);  // every pixel is filled first
      FillWithEntry0(out);
      DecodeRle(out);
    } else {
      // Rows pad to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12.
      const std::uint64_t stride = (std::uint64_t(w_) * bits_ + 31) / 32 * 4;
      const std::uint64_t need = stride * std::uint64_t(h_);
      // CheckPixelOffset has ensured offBits_ <= b_.size(), so the subtraction cannot wrap; need
      // is 64-bit so large sizes cannot overflow.
      if (b_.size() - offBits_ < need) Truncated(std::uint64_t(offBits_) + need);
      out.SetSizeUninitialised(w_, h_);  // every row is decoded in full
      DecodeRows(out, std::size_t(stride));
    }
    return out;
  }

private:
  [[noreturn]] void Fail(const std::string& reason) const {
    throw EInvalidGraphic(source_ + ": " + reason);
  }
  [[noreturn]] void Truncated(std::uint64_t needed) const {
    // Gives e.g. "truncated: 10 bytes of 54".
    Fail("truncated: " + Count(b_.size(), "byte", "bytes") + " of " + std::to_string(needed));
  }
  void Need(std::uint64_t bytes) const {
    if (b_.size() < bytes) Truncated(bytes);
  }
  std::string Depth() const { return std::to_string(bits_) + "-bit pixels"; }

  // What the header after the file header says, whichever its version.
  struct InfoHeader {
    std::int64_t width = 0, height = 0;
    std::uint16_t planes = 0;
    std::uint32_t clrUsed = 0;
  };

  void ReadHeaders() {
    const std::uint32_t headerSize = ReadFileHeader();
    const std::uint8_t* h = &b_[kFileHeaderSize];
    // A 12-byte header is the OS/2 layout; every other accepted size shares the 40-byte layout at
    // its start.
    const InfoHeader info = headerSize == 12 ? ReadCoreHeader(h) : ReadInfoHeader(h);
    CheckInfo(info);
    const std::uint64_t headersEnd = ReadMasks(h, headerSize);
    CheckPixelOffset(headersEnd);
    if (bits_ <= 8) ReadPalette(headersEnd, info.clrUsed);
  }

  // The signature, where the pixels start, and the size of the header that
  // follows, which tells its version; that header is then in the buffer.
  std::uint32_t ReadFileHeader() {
    if (b_.empty()) Fail("empty file");
    // A single "B" passes here and then fails as truncated, matching StartsLikeBmp.
    if (b_[0] != 'B' || (b_.size() >= 2 && b_[1] != 'M')) Fail("not a BMP file");
    // The 14-byte file header plus the 4-byte size field of the next header.
    Need(kFileHeaderSize + 4);
    offBits_ = U32(&b_[10]);
    const std::uint32_t headerSize = U32(&b_[14]);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 &&
        headerSize != 108 && headerSize != 124)
      Fail("unsupported header size " + std::to_string(headerSize));
    // After this, reads within headerSize bytes of h stay inside the buffer: the 40-byte layout
    // reads up to offset 36, the core one up to 12.
    Need(kFileHeaderSize + headerSize);
    return headerSize;
  }

  // The 12-byte header of OS/2 files: 16-bit sizes, no compression, colour
  // table entries of 3 bytes.
  InfoHeader ReadCoreHeader(const std::uint8_t* h) {
    bits_ = U16(h + 10);
    compression_ = kBiRgb;
    entryBytes_ = 3;
    // The core sizes are unsigned 16-bit, so a core picture is never top-down.
    return {U16(h + 4), U16(h + 6), U16(h + 8), 0};
  }

  // The 40-byte header and its longer versions: signed 32-bit sizes (a
  // negative height for rows stored top-down), colour table entries of 4 bytes.
  InfoHeader ReadInfoHeader(const std::uint8_t* h) {
    bits_ = U16(h + 14);
    compression_ = U32(h + 16);
    entryBytes_ = 4;
    // The int32 cast turns a stored height above 2^31 - 1 into a negative one, i.e. a top-down
    // picture.
    return {std::int32_t(U32(h + 4)), std::int32_t(U32(h + 8)), U16(h + 12), U32(h + 32)};
  }

  // Sizes, depth and compression that go together and lie within the limits.
  void CheckInfo(const InfoHeader& info) {
    std::int64_t width = info.width, height = info.height;
    bool topDown = false;
    if (width <= 0) Fail("corrupt header (width " + std::to_string(width) + ")");
    // INT32_MIN has no positive counterpart that fits the int h_.
    if (height == 0 || height == INT32_MIN)
      Fail("corrupt header (height " + std::to_string(height) + ")");
    if (height < 0) {
      topDown = true;
      height = -height;
    }
    if (info.planes != 1) Fail("corrupt header (" + std::to_string(info.planes) + " planes)");
    if (bits_ != 1 && bits_ != 4 && bits_ != 8 && bits_ != 16 && bits_ != 24 && bits_ != 32)
      Fail("unsupported bit depth " + std::to_string(bits_));
    if (compression_ > kBiBitfields)
      Fail("unsupported compression " + std::to_string(compression_));
    const std::string depth = Depth();
    if (compression_ == kBiRle8 && bits_ != 8)
      Fail("corrupt header (RLE8 compression with " + depth + ")");
    if (compression_ == kBiRle4 && bits_ != 4)
      Fail("corrupt header (RLE4 compression with " + depth + ")");
    if (compression_ == kBiBitfields && bits_ != 16 && bits_ != 32)
      Fail("corrupt header (bit fields with " + depth + ")");
    // DecodeRle always counts rows from the bottom, so RLE pictures must be bottom-up.
    if (topDown && compression_ != kBiRgb && compression_ != kBiBitfields)
      Fail("corrupt header (top-down RLE picture)");
    if (!WithinPictureLimits(width, height)) Fail(TooLargeText(width, height));
    w_ = int(width);
    h_ = int(height);
    topDown_ = topDown;
  }

  // The bit fields' masks, after a 40-byte header or inside a longer one, and
  // 16-bit pixels' 5-5-5 ones without bit fields. Where the headers end.
  std::uint64_t ReadMasks(const std::uint8_t* h, std::uint32_t headerSize) {
    // With a 40-byte header the three masks follow it and extend the headers by 12 bytes; longer
    // headers hold them inside, and only 56 bytes or more hold an alpha mask.
    std::uint64_t headersEnd = kFileHeaderSize + headerSize;
    if (compression_ == kBiBitfields) {
      const std::uint8_t* m = h + kInfoHeaderSize;
      if (headerSize == kInfoHeaderSize) {
        headersEnd += 12;
        Need(headersEnd);
      }
      const std::uint32_t alpha = headerSize >= 56 ? U32(m + 12) : 0;
      SetMasks(U32(m), U32(m + 4), U32(m + 8), alpha);
    } else if (bits_ == 16) {
      // Plain 16-bit pixels are 5-5-5: 0x7C00 becomes shift 10, 5 bits. Plain 32-bit pixels set no
      // masks, as DecodeRows copies their bytes.
      SetMasks(0x7C00, 0x03E0, 0x001F, 0);
    }
    return headersEnd;
  }

  void CheckPixelOffset(std::uint64_t headersEnd) const {
    // This guarantees offBits_ <= b_.size(), which Run's length check relies on.
    if (offBits_ > b_.size())
      Fail("pixel data offset " + std::to_string(offBits_) + " past the end of the file (" +
           std::to_string(b_.size()) + " bytes)");
    if (offBits_ < headersEnd)
      Fail("corrupt header (pixel data offset " + std::to_string(offBits_) +
           " inside the headers)");
  }

  // The colour table between the headers and the pixels: clrUsed entries, or
  // all that the depth can index when it is 0.
  void ReadPalette(std::uint64_t headersEnd, std::uint32_t clrUsed) {
    // bits_ is at most 8 here, so full is at most 256, the size of palette_; 4-bit pixels give 16.
    const std::uint32_t full = 1u << bits_;
    if (clrUsed > full)
      Fail("corrupt colour table (" + Count(clrUsed, "entry", "entries") + " for " + Depth() + ")");
    entries_ = clrUsed == 0 ? full : clrUsed;
    // Checking tableEnd against offBits_, itself within the buffer, makes every entry read below
    // lie inside b_.
    const std::uint64_t tableEnd = headersEnd + std::uint64_t(entries_) * entryBytes_;
    if (tableEnd > offBits_)
      Fail("corrupt colour table (" + Count(entries_, "entry", "entries") +
           " overlapping the pixel data at offset " + std::to_string(offBits_) + ")");
    for (std::uint32_t i = 0; i < entries_; ++i) {
      const std::uint8_t* e = &b_[headersEnd + std::size_t(i) * entryBytes_];
      // The fourth byte of a 4-byte entry is skipped.
      palette_[i] = {e[0], e[1], e[2]};
    }
  }

  void SetMasks(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    const std::array<std::uint32_t, 4> masks{r, g, b, a};
    static const char* const kNames[4] = {"red", "green", "blue", "alpha"};
    // For 16-bit pixels usable is 0xFFFF; a mask reaching bit 16 or above fails.
    const std::uint32_t usable = bits_ == 32 ? 0xFFFFFFFFu : (1u << bits_) - 1;
    for (int i = 0; i < 4; ++i) {
      const std::uint32_t m = masks[i];
      const std::string name = kNames[i];
      if (m == 0) {
        if (i == 3) continue;  // no alpha channel
        Fail("corrupt masks (" + name + " mask is zero)");
      }
      // Shifting out the trailing zeros leaves a run; it is contiguous only if run + 1 is a power
      // of two: 0x03E0 gives 0x1F, 0x1F & 0x20 = 0; 0x0500 gives 5, 5 & 6 = 4, rejected.
      const std::uint32_t run = m >> __builtin_ctz(m);
      if ((run & (run + 1)) != 0)
        Fail("corrupt masks (" + name + " mask " + Hex32(m) + " is not contiguous)");
      if ((m & ~usable) != 0)
        Fail("corrupt masks (" + name + " mask " + Hex32(m) + " exceeds " + std::to_string(bits_) +
             " bits)");
      // Each pair is compared once, against masks checked earlier.
      for (int j = 0; j < i; ++j)
        if ((masks[j] & m) != 0)
          Fail("corrupt masks (" + std::string(kNames[j]) + " mask " + Hex32(masks[j]) + " and " +
               name + " mask " + Hex32(m) + " overlap)");
    }
    // The alpha mask is only validated; no channel is built from it.
    red_ = ChannelOf(r);
    green_ = ChannelOf(g);
    blue_ = ChannelOf(b);
  }

  [[noreturn]] void BadIndex(unsigned index) const {
    Fail("corrupt pixel data (colour index " + std::to_string(index) + " past a table of " +
         Count(entries_, "entry", "entries") + ")");
  }

  void PutIndex(std::uint8_t* dst, unsigned index) const {
    // This keeps reads of palette_ within the entries the file supplied.
    if (index >= entries_) BadIndex(index);
    std::memcpy(dst, palette_[index].data(), 3);
  }

  void FillWithEntry0(TBitmap& out) const {
    for (int y = 0; y < h_; ++y) {
      // Only used for RLE, whose depths always read a table of at least one entry, so palette_[0]
      // is filled.
      std::uint8_t* row = out.ScanLine(y).data();
      for (int x = 0; x < w_; ++x) std::memcpy(row + std::size_t(x) * 3, palette_[0].data(), 3);
    }
  }

  void DecodeRows(TBitmap& out, std::size_t stride) const {
    const std::uint8_t* data = b_.data() + offBits_;
    const std::size_t w = std::size_t(w_);
    for (int i = 0; i < h_; ++i) {
      const std::uint8_t* src = data + std::size_t(i) * stride;
      // Bottom-up files store the bottom row first, so stored row 0 lands on ScanLine(h_ - 1).
      std::uint8_t* dst = out.ScanLine(topDown_ ? i : h_ - 1 - i).data();
      switch (bits_) {
        case 1:
          for (std::size_t x = 0; x < w; ++x)
            PutIndex(dst + 3 * x, (src[x >> 3] >> (7 - (x & 7))) & 1);
          break;
        case 4:
          for (std::size_t x = 0; x < w; ++x)
            PutIndex(dst + 3 * x, (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
          break;
        case 8:
          for (std::size_t x = 0; x < w; ++x) PutIndex(dst + 3 * x, src[x]);
          break;
        case 16:
          for (std::size_t x = 0; x < w; ++x) PutBits(dst + 3 * x, U16(src + 2 * x));
          break;
        // The file's blue-green-red order is already the bitmap's.
        case 24: std::memcpy(dst, src, 3 * w); break;
        case 32:
          if (compression_ == kBiRgb) {
            // Without bit fields only the first three bytes of each 4-byte pixel are kept.
            for (std::size_t x = 0; x < w; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
          } else {
            for (std::size_t x = 0; x < w; ++x) PutBits(dst + 3 * x, U32(src + 4 * x));
          }
          break;
      }
    }
  }

  void PutBits(std::uint8_t* dst, std::uint32_t px) const {
    dst[0] = blue_.Get(px);
    dst[1] = green_.Get(px);
    dst[2] = red_.Get(px);
  }

  // Rows count up from the bottom of the picture, as RLE data is always stored.
  void DecodeRle(TBitmap& out) const {
    const bool four = compression_ == kBiRle4;
    const std::size_t end = b_.size();
    std::size_t p = offBits_;
    int x = 0, r = 0;
    auto row = [&] { return out.ScanLine(h_ - 1 - r).data(); };
    // A run may start only inside the picture and must fit in what is left of the row.
    auto startRun = [&](unsigned n) {
      if (r >= h_) Fail("corrupt RLE data (run past the picture)");
      if (n > unsigned(w_ - x)) Fail("corrupt RLE data (run past the row)");
    };
    for (;;) {
      if (end - p < 2) Fail("corrupt RLE data (no end marker)");
      const unsigned a = b_[p], c = b_[p + 1];
      p += 2;
      if (a > 0) {
        startRun(a);
        std::uint8_t* dst = row() + std::size_t(x) * 3;
        for (unsigned i = 0; i < a; ++i)
          PutIndex(dst + 3 * i, four ? ((i & 1) ? c & 0xF : c >> 4) : c);
        x += int(a);
      } else if (c == 0) {
        // An end of line on the top row moves r to h_; any run after it then fails in startRun.
        if (r >= h_) Fail("corrupt RLE data (end of line past the picture)");
        x = 0;
        ++r;
      } else if (c == 1) {
        // Pixels not yet written keep entry 0.
        return;
      } else if (c == 2) {
        if (end - p < 2) Fail("corrupt RLE data (no end marker)");
        const int dx = b_[p], dy = b_[p + 1];
        p += 2;
        // A delta may leave x equal to w_; only a zero-length move or an end of line can follow
        // without failing.
        if (x + dx > w_ || r + dy >= h_) Fail("corrupt RLE data (delta past the picture)");
        x += dx;
        r += dy;
      } else {
        startRun(c);
        // RLE4 packs two indices per byte: c = 5 uses 3 bytes, padded to 4 below.
        const std::size_t used = four ? (c + 1) / 2 : c;
        if (end - p < used) Fail("corrupt RLE data (absolute run past the end of the data)");
        std::uint8_t* dst = row() + std::size_t(x) * 3;
        for (unsigned i = 0; i < c; ++i) {
          const unsigned v = four ? b_[p + i / 2] : b_[p + i];
          PutIndex(dst + 3 * i, four ? ((i & 1) ? v & 0xF : v >> 4) : v);
        }
        x += int(c);
        // Absolute runs are padded to a 16-bit boundary.
        p += std::min(end - p, (used + 1) & ~std::size_t(1));
      }
    }
  }

  std::span<const std::uint8_t> b_;
  // Refers to the caller's string, so a Decoder must not outlive it; DecodeBmp uses one within a
  // single expression.
  const std::string& source_;
  std::uint32_t offBits_ = 0;
  std::uint32_t compression_ = 0;
  unsigned bits_ = 0;
  int w_ = 0, h_ = 0;
  bool topDown_ = false;
  unsigned entryBytes_ = 4;
  std::uint32_t entries_ = 0;
  std::array<std::array<std::uint8_t, 3>, 256> palette_{};
  Channel red_, green_, blue_;
};

// Little-endian, as BMP fields are.
void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace

// Accepts the same starts as the decoder's signature check, including a lone "B".
bool StartsLikeBmp(std::span<const std::uint8_t> b) {
  return !b.empty() && b[0] == 'B' && (b.size() < 2 || b[1] == 'M');
}

TBitmap DecodeBmp(std::span<const std::uint8_t> bytes, const std::string& source) {
  return Decoder(bytes, source).Run();
}

std::vector<std::uint8_t> EncodeBmp24(const TBitmap& bmp) {
  if (const std::string problem = EncodeProblem(bmp, "BMP"); !problem.empty())
    throw EInvalidGraphic(problem);
  const std::size_t rowBytes = std::size_t(bmp.Width()) * 3;
  const std::size_t stride = RowStride(bmp.Width());
  const std::size_t imageBytes = CheckedSizeMul(stride, std::size_t(bmp.Height()));
  const std::size_t headers = kFileHeaderSize + kInfoHeaderSize;
  std::vector<std::uint8_t> out;
  ResizeOrThrow(out, headers + imageBytes);  // within the limits, this fits in 32 bits
  std::uint8_t* p = out.data();
  p[0] = 'B';
  p[1] = 'M';
  // File size at offset 2 and pixel offset at 10, both 54 bytes of headers here.
  Put32(p + 2, std::uint32_t(out.size()));
  Put32(p + 10, std::uint32_t(headers));
  Put32(p + 14, kInfoHeaderSize);
  Put32(p + 18, std::uint32_t(bmp.Width()));
  // A positive height marks bottom-up rows, so the loop below writes the bitmap's last row first.
  Put32(p + 22, std::uint32_t(bmp.Height()));
  Put16(p + 26, 1);
  Put16(p + 28, 24);
  Put32(p + 30, kBiRgb);
  Put32(p + 34, std::uint32_t(imageBytes));
  Put32(p + 38, 2835);  // 72 dpi
  Put32(p + 42, 2835);
  // Only rowBytes of each stride are copied; the bytes after them are left as ResizeOrThrow leaves
  // them.
  for (int i = 0; i < bmp.Height(); ++i)
    std::memcpy(p + headers + std::size_t(i) * stride, bmp.ScanLine(bmp.Height() - 1 - i).data(),
                rowBytes);
  return out;
}
