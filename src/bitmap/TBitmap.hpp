#pragma once
// A 24-bit picture in memory. Rows are stored top-down, 3 bytes a pixel in the
// order blue, green, red; each row's stride is a multiple of 4 bytes so that a
// QImage::Format_BGR888 view can draw the rows without a copy.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>

#include "machine/BigBuffer.hpp"

enum TPixelFormat { pf24bit };

// A colour as 0x00BBGGRR: red in the low byte.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

class TBitmap {
public:
  TBitmap() = default;  // 0 x 0

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Resizing keeps every pixel at its coordinates and zeroes the added ones;
  // writing the current value changes nothing. Negative sizes raise ERangeError,
  // a size whose bytes can't be had raises EOutOfMemory.
  void SetWidth(int w) { SetSize(w, height_); }
  void SetHeight(int h) { SetSize(width_, h); }
  void SetSize(int w, int h);
  // For a caller that writes every pixel before it reads any: sizes the
  // picture and leaves its pixels undefined (each row's padding is zero). The
  // buffer already held is reused when it is large enough and not more than
  // twice what is needed. Errors as SetSize; on an error the picture is as it was.
  void SetSizeUninitialised(int w, int h);

  TPixelFormat PixelFormat() const { return pf24bit; }
  void SetPixelFormat(TPixelFormat) {}  // pictures are always 24 bits a pixel

  // Makes this bitmap an independent copy of src, reusing its own buffer as
  // SetSizeUninitialised does. EOutOfMemory leaves it as it was.
  void Assign(const TBitmap& src);
  // Exchanges the two bitmaps' pixels and sizes without copying.
  void Swap(TBitmap& other) noexcept;

  // Row y's pixel bytes, exactly 3 * Width() of them; ERangeError outside 0..Height-1.
  std::span<std::uint8_t> ScanLine(int y);
  std::span<const std::uint8_t> ScanLine(int y) const;

  // Canvas-style single-pixel access; ERangeError outside the picture.
  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor c);

  std::size_t Stride() const { return stride_; }
  const std::uint8_t* Bits() const { return data_.data(); }

  friend bool operator==(const TBitmap& a, const TBitmap& b);

private:
  std::uint8_t* Row(int y) { return data_.data() + std::size_t(y) * stride_; }
  const std::uint8_t* Row(int y) const { return data_.data() + std::size_t(y) * stride_; }
  // True when the buffer held can serve `bytes` without a new allocation.
  bool Reusable(std::size_t bytes) const;
  // Makes the buffer hold `bytes` for a w x h picture of `stride` without
  // keeping any pixel; the caller sets width_, height_ and stride_.
  void Reallocate(std::size_t bytes);
  void ZeroPadding();

  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
  using Bytes = std::vector<std::uint8_t, BigBufferAllocator<std::uint8_t>>;
  Bytes data_;
};

// Bytes a row occupies for a given width: 3 a pixel, rounded up to 4.
std::size_t RowStride(int width);

// Writes the picture as rows of hexadecimal RRGGBB values, for test failures.
void PrintTo(const TBitmap& b, std::ostream* os);

enum TRasterOp { SRCCOPY };

// Copies the w x h rectangle at (sx, sy) of src to (dx, dy) of dst. src and
// dst may be the same bitmap with overlapping rectangles: the result is as if
// the whole source rectangle were read before any target pixel is written.
// The rectangle is clipped to both bitmaps.
void BitBlt(TBitmap& dst, int dx, int dy, int w, int h, const TBitmap& src, int sx, int sy,
            TRasterOp rop = SRCCOPY);
