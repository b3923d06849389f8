#include "formats/PngFile.hpp"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bitmap/Checked.hpp"
#include "bitmap/Errors.hpp"
#include "formats/PictureLimits.hpp"

// libpng reports errors by longjmp. Every function below that calls setjmp
// holds no object with a destructor, and everything it fills lives in its
// caller, so a jump skips no destructor and loses no state.

namespace {

constexpr std::uint64_t kMostDeflateExpansion = 1032;

// What the callbacks share with the code that drives libpng; plain data.
struct PngIo {
  const std::uint8_t* data = nullptr;  // reading
  std::size_t size = 0;
  std::size_t pos = 0;
  std::vector<std::uint8_t>* out = nullptr;  // writing
  bool outOfMemory = false;
  char reason[320] = {};
};

PngIo& IoOf(png_structp png, bool errorSide) {
  return *static_cast<PngIo*>(errorSide ? png_get_error_ptr(png) : png_get_io_ptr(png));
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  std::snprintf(IoOf(png, true).reason, sizeof PngIo::reason, "corrupt PNG file (%s)", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}  // what libpng recovers from is not our concern

void ReadFromMemory(png_structp png, png_bytep dst, png_size_t n) {
  PngIo& io = IoOf(png, false);
  if (io.size - io.pos < n) {
    std::snprintf(io.reason, sizeof io.reason, "truncated: %zu byte%s of at least %zu", io.size,
                  io.size == 1 ? "" : "s", io.pos + n);
    png_longjmp(png, 1);
  }
  std::memcpy(dst, io.data + io.pos, n);
  io.pos += n;
}

void WriteToMemory(png_structp png, png_bytep src, png_size_t n) {
  PngIo& io = IoOf(png, false);
  try {
    io.out->insert(io.out->end(), src, src + n);
  } catch (const std::exception&) {
    io.outOfMemory = true;
  }
  if (io.outOfMemory) png_error(png, "out of memory");
}

void FlushMemory(png_structp) {}

// libpng allocates (and clears) a text or other ancillary chunk at the length
// its header gives before it reads a byte of it, so a 300-byte file can ask
// for gigabytes. No chunk is longer than the file, and everything else the
// reader asks for (rows of at most 2^20 pixels of 8 bytes, zlib, text
// decompressed up to libpng's own 8 MB limit) fits in 32 MiB: larger requests
// are refused, which libpng treats as a chunk to skip or a file it can't read.
constexpr png_alloc_size_t kMostPngReaderRequest = png_alloc_size_t(32) << 20;

png_voidp AllocateForReading(png_structp png, png_alloc_size_t n) {
  const PngIo* io = static_cast<const PngIo*>(png_get_mem_ptr(png));
  if (n > std::max<png_alloc_size_t>(io->size, kMostPngReaderRequest)) return nullptr;
  return std::malloc(n);
}

void FreeForReading(png_structp, png_voidp p) { std::free(p); }

// A libpng read or write structure with its info structure, destroyed
// however the scope ends.
class PngHandle {
public:
  PngHandle(PngIo& io, bool writing) : writing_(writing) {
    png_ = writing ? png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, OnPngError, OnPngWarning)
                   : png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &io, OnPngError, OnPngWarning,
                                              &io, AllocateForReading, FreeForReading);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (info_ == nullptr) {
      Destroy();
      throw EOutOfMemory();
    }
    if (writing) {
      png_set_write_fn(png_, &io, WriteToMemory, FlushMemory);
      // libpng refuses by default to write a side above a million pixels:
      // every picture the readers accept is written (EncodeProblem checks).
      png_set_user_limits(png_, png_uint_32(kMaxPictureSide), png_uint_32(kMaxPictureSide));
    } else {
      png_set_read_fn(png_, &io, ReadFromMemory);
    }
  }
  ~PngHandle() { Destroy(); }
  PngHandle(const PngHandle&) = delete;
  PngHandle& operator=(const PngHandle&) = delete;
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

private:
  void Destroy() {
    if (writing_)
      png_destroy_write_struct(&png_, &info_);
    else
      png_destroy_read_struct(&png_, &info_, nullptr);
  }

  bool writing_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Reads up to the first image data and asks for 8-bit blue, green, red rows
// whatever the file stores: alpha is dropped, not composed, as the BMP reader
// drops it; 16-bit samples keep their high byte. False with io.reason set.
bool ReadPngHeader(png_structp png, png_infop info, png_uint_32& width, png_uint_32& height) {
  if (setjmp(png_jmpbuf(png))) return false;
  // libpng's own side limit (a million by default) would refuse pictures the
  // readers accept, in words of its own; ours is checked on the header.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  const int type = png_get_color_type(png, info);
  png_set_strip_16(png);
  png_set_packing(png);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  return true;
}

// rows holds one pointer per picture row, each to 3 * width bytes.
bool ReadPngPixels(png_structp png, png_infop info, png_uint_32 width, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != png_size_t(width) * 3)
    png_error(png, "rows not in 8-bit RGB after conversion");
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

bool WritePngRows(png_structp png, png_infop info, const TBitmap& bmp, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, png_uint_32(bmp.Width()), png_uint_32(bmp.Height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

// What the commands make (black and white, red lines) has a handful of
// colours. Such a picture is written with a palette of 1, 2 or 4 bits a pixel:
// a third or less of the bytes to compress, so it is written in well under
// half the time and is smaller too.
constexpr int kMostPaletteColours = 16;

struct TPalette {
  std::uint32_t colours[kMostPaletteColours];  // 0xRRGGBB, in order of first appearance
  int count = 0;
};

inline std::uint32_t ColourAt(const std::uint8_t* bgr) {
  return std::uint32_t(bgr[0]) | std::uint32_t(bgr[1]) << 8 | std::uint32_t(bgr[2]) << 16;
}

// The picture's colours, or count 0 when it has more than fit a palette.
TPalette PaletteOf(const TBitmap& bmp) {
  TPalette p;
  for (int y = 0; y < bmp.Height(); ++y) {
    const std::uint8_t* px = bmp.ScanLine(y).data();
    std::uint32_t last = ColourAt(px) ^ 1;  // no match before the first
    for (int x = 0; x < bmp.Width(); ++x, px += 3) {
      const std::uint32_t c = ColourAt(px);
      if (c == last) continue;  // runs are the rule in such pictures
      last = c;
      if (std::find(p.colours, p.colours + p.count, c) != p.colours + p.count) continue;
      if (p.count == kMostPaletteColours) return {};
      p.colours[p.count++] = c;
    }
  }
  return p;
}

// indices: one byte a pixel for a row, which libpng packs to the depth.
bool WritePngPaletteRows(png_structp png, png_infop info, const TBitmap& bmp, const TPalette& p,
                         png_bytep indices) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int depth = p.count <= 2 ? 1 : p.count <= 4 ? 2 : 4;
  png_set_IHDR(png, info, png_uint_32(bmp.Width()), png_uint_32(bmp.Height()), depth,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color entries[kMostPaletteColours];
  for (int k = 0; k < p.count; ++k)
    entries[k] = {png_byte(p.colours[k] >> 16), png_byte(p.colours[k] >> 8),
                  png_byte(p.colours[k])};
  png_set_PLTE(png, info, entries, p.count);
  png_write_info(png, info);
  png_set_packing(png);
  for (int y = 0; y < bmp.Height(); ++y) {
    const std::uint8_t* px = bmp.ScanLine(y).data();
    std::uint32_t last = p.colours[0];
    png_byte index = 0;
    for (int x = 0; x < bmp.Width(); ++x, px += 3) {
      const std::uint32_t c = ColourAt(px);
      if (c != last) {
        last = c;
        index = png_byte(std::find(p.colours, p.colours + p.count, c) - p.colours);
      }
      indices[x] = index;
    }
    png_write_row(png, indices);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool StartsLikePng(std::span<const std::uint8_t> bytes) {
  return !bytes.empty() &&
         png_sig_cmp(bytes.data(), 0, std::min<std::size_t>(bytes.size(), 8)) == 0;
}

TBitmap DecodePng(std::span<const std::uint8_t> bytes, const std::string& source) {
  PngIo io;
  io.data = bytes.data();
  io.size = bytes.size();
  const PngHandle read(io, false);
  auto fail = [&](const std::string& reason) { throw EInvalidGraphic(source + ": " + reason); };
  png_uint_32 width = 0, height = 0;
  if (!ReadPngHeader(read.png(), read.info(), width, height)) fail(io.reason);
  if (!WithinPictureLimits(width, height)) fail(TooLargeText(width, height));
  // Deflate turns no byte into more than 1032, so a file too short for the
  // pixels its header promises is refused before they are allocated.
  const std::uint64_t bits = std::uint64_t(png_get_channels(read.png(), read.info())) *
                             png_get_bit_depth(read.png(), read.info());
  const std::uint64_t least = (std::uint64_t(width) * bits + 7) / 8 * height;
  if (std::uint64_t(io.size - io.pos) * kMostDeflateExpansion < least)
    fail("truncated: " + std::to_string(io.size) + " bytes can't hold " + std::to_string(width) +
         " x " + std::to_string(height) + " pixels");
  TBitmap out;
  out.SetSizeUninitialised(int(width), int(height));  // every row is decoded or we throw
  std::vector<png_bytep> rows;
  ResizeOrThrow(rows, height);
  for (int y = 0; y < out.Height(); ++y) rows[std::size_t(y)] = out.ScanLine(y).data();
  if (!ReadPngPixels(read.png(), read.info(), width, rows.data())) fail(io.reason);
  return out;
}

std::vector<std::uint8_t> EncodePng(const TBitmap& bmp) {
  if (const std::string problem = EncodeProblem(bmp, "PNG"); !problem.empty())
    throw EInvalidGraphic(problem);
  std::vector<std::uint8_t> out;
  PngIo io;
  io.out = &out;
  const PngHandle write(io, true);
  bool written;
  if (const TPalette palette = PaletteOf(bmp); palette.count > 0) {
    std::vector<png_byte> indices;
    ResizeOrThrow(indices, std::size_t(bmp.Width()));
    written = WritePngPaletteRows(write.png(), write.info(), bmp, palette, indices.data());
  } else {
    std::vector<png_bytep> rows;
    ResizeOrThrow(rows, std::size_t(bmp.Height()));
    // libpng copies each row before it converts it; the picture is not written.
    for (int y = 0; y < bmp.Height(); ++y)
      rows[std::size_t(y)] = const_cast<png_bytep>(bmp.ScanLine(y).data());
    written = WritePngRows(write.png(), write.info(), bmp, rows.data());
  }
  if (!written) {
    if (io.outOfMemory) throw EOutOfMemory();
    throw EInvalidGraphic(std::string("can't write a PNG file: ") + io.reason);
  }
  return out;
}
