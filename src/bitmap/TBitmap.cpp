#include "bitmap/TBitmap.hpp"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <ostream>

#include "bitmap/Checked.hpp"

std::size_t RowStride(int width) {
  std::size_t bytes = CheckedSizeMul(std::size_t(width), 3);
  return (bytes + 3) & ~std::size_t(3);
}

bool TBitmap::Reusable(std::size_t bytes) const {
  return bytes <= data_.capacity() && data_.capacity() / 2 <= bytes;
}

void TBitmap::Reallocate(std::size_t bytes) {
  if (Reusable(bytes)) {
    data_.resize(bytes);  // within the capacity: no allocation, nothing cleared
    return;
  }
  Bytes data;
  ResizeOrThrow(data, bytes);
  data_.swap(data);
}

void TBitmap::ZeroPadding() {
  const std::size_t used = std::size_t(width_) * 3;
  if (used == stride_) return;
  for (int y = 0; y < height_; ++y) std::memset(Row(y) + used, 0, stride_ - used);
}

void TBitmap::SetSize(int w, int h) {
  if (w < 0 || h < 0) throw ERangeError();
  if (w == width_ && h == height_) return;
  const std::size_t stride = RowStride(w);
  const std::size_t bytes = CheckedSizeMul(stride, std::size_t(h));
  const int keepRows = std::min(h, height_);
  const std::size_t keepBytes = std::size_t(std::min(w, width_)) * 3;
  if (Reusable(bytes)) {
    // In place, with no allocation that could fail. A wider stride moves rows
    // down the buffer, so the last row goes first; a narrower one moves them
    // up, so the first goes first. Bytes past the new end stay allocated
    // until the rows are moved.
    const std::size_t before = data_.size();
    data_.resize(std::max(bytes, before));
    std::uint8_t* base = data_.data();
    auto move = [&](int y) {
      std::uint8_t* to = base + std::size_t(y) * stride;
      if (stride != stride_) std::memmove(to, base + std::size_t(y) * stride_, keepBytes);
      std::memset(to + keepBytes, 0, stride - keepBytes);
    };
    // Rows of no bytes (a width of 0) have nothing to move, and maybe no address.
    if (stride == 0) {
    } else if (stride > stride_) {
      for (int y = keepRows - 1; y >= 0; --y) move(y);
    } else {
      for (int y = 0; y < keepRows; ++y) move(y);
    }
    // An empty buffer has no address, and memset may not be given none.
    if (const std::size_t tail = (std::size_t(h) - std::size_t(keepRows)) * stride; tail > 0)
      std::memset(base + std::size_t(keepRows) * stride, 0, tail);
    data_.resize(bytes);
  } else {
    Bytes data;
    ResizeOrThrow(data, bytes);
    for (int y = 0; stride > 0 && y < keepRows; ++y) {
      std::uint8_t* to = data.data() + std::size_t(y) * stride;
      if (keepBytes > 0) std::memcpy(to, Row(y), keepBytes);  // an old width of 0 has no rows
      std::memset(to + keepBytes, 0, stride - keepBytes);
    }
    if (const std::size_t tail = (std::size_t(h) - std::size_t(keepRows)) * stride; tail > 0)
      std::memset(data.data() + std::size_t(keepRows) * stride, 0, tail);
    data_.swap(data);
  }
  width_ = w;
  height_ = h;
  stride_ = stride;
}

void TBitmap::SetSizeUninitialised(int w, int h) {
  if (w < 0 || h < 0) throw ERangeError();
  const std::size_t stride = RowStride(w);
  Reallocate(CheckedSizeMul(stride, std::size_t(h)));
  width_ = w;
  height_ = h;
  stride_ = stride;
  ZeroPadding();
}

void TBitmap::Assign(const TBitmap& src) {
  if (&src == this) return;
  Reallocate(src.data_.size());
  if (!src.data_.empty()) std::memcpy(data_.data(), src.data_.data(), src.data_.size());
  width_ = src.width_;
  height_ = src.height_;
  stride_ = src.stride_;
}

void TBitmap::Swap(TBitmap& other) noexcept {
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(stride_, other.stride_);
  data_.swap(other.data_);
}

std::span<std::uint8_t> TBitmap::ScanLine(int y) {
  if (y < 0 || y >= height_) throw ERangeError();
  return {Row(y), std::size_t(width_) * 3};
}

std::span<const std::uint8_t> TBitmap::ScanLine(int y) const {
  if (y < 0 || y >= height_) throw ERangeError();
  return {Row(y), std::size_t(width_) * 3};
}

TColor TBitmap::Pixel(int x, int y) const {
  if (x < 0 || x >= width_ || y < 0 || y >= height_) throw ERangeError();
  const std::uint8_t* p = Row(y) + std::size_t(x) * 3;
  return RGB(p[2], p[1], p[0]);
}

void TBitmap::SetPixel(int x, int y, TColor c) {
  if (x < 0 || x >= width_ || y < 0 || y >= height_) throw ERangeError();
  std::uint8_t* p = Row(y) + std::size_t(x) * 3;
  p[0] = std::uint8_t(c >> 16);
  p[1] = std::uint8_t(c >> 8);
  p[2] = std::uint8_t(c);
}

bool operator==(const TBitmap& a, const TBitmap& b) {
  if (a.width_ != b.width_ || a.height_ != b.height_) return false;
  const std::size_t bytes = std::size_t(a.width_) * 3;
  for (int y = 0; y < a.height_; ++y)
    if (std::memcmp(a.Row(y), b.Row(y), bytes) != 0) return false;
  return true;
}

void PrintTo(const TBitmap& b, std::ostream* os) {
  *os << b.Width() << "x" << b.Height();
  constexpr int kMaxShown = 24;
  for (int y = 0; y < std::min(b.Height(), kMaxShown); ++y) {
    *os << "\n ";
    for (int x = 0; x < std::min(b.Width(), kMaxShown); ++x) {
      const TColor c = b.Pixel(x, y);
      *os << ' ' << std::hex << std::setfill('0') << std::setw(2) << (c & 0xFF) << std::setw(2)
          << ((c >> 8) & 0xFF) << std::setw(2) << ((c >> 16) & 0xFF) << std::dec;
    }
    if (b.Width() > kMaxShown) *os << " ...";
  }
  if (b.Height() > kMaxShown) *os << "\n  ...";
}

void BitBlt(TBitmap& dst, int dx, int dy, int w, int h, const TBitmap& src, int sx, int sy,
            TRasterOp) {
  // Clip against both bitmaps; 64-bit arithmetic so that no offset overflows.
  long long x0 = 0, y0 = 0, x1 = w, y1 = h;
  auto clip = [&](long long origin, long long size, long long& lo, long long& hi) {
    lo = std::max(lo, -origin);
    hi = std::min(hi, size - origin);
  };
  clip(dx, dst.Width(), x0, x1);
  clip(sx, src.Width(), x0, x1);
  clip(dy, dst.Height(), y0, y1);
  clip(sy, src.Height(), y0, y1);
  if (x0 >= x1 || y0 >= y1) return;
  const std::size_t bytes = std::size_t(x1 - x0) * 3;
  auto copyRow = [&](long long r) {
    const std::uint8_t* from = src.ScanLine(int(sy + r)).data() + std::size_t(sx + x0) * 3;
    std::uint8_t* to = dst.ScanLine(int(dy + r)).data() + std::size_t(dx + x0) * 3;
    std::memmove(to, from, bytes);  // memmove: the rows may overlap sideways
  };
  // Within one bitmap a downward shift must copy the bottom row first, so no
  // source row is overwritten before it has been read.
  if (&dst == &src && dy > sy)
    for (long long r = y1 - 1; r >= y0; --r) copyRow(r);
  else
    for (long long r = y0; r < y1; ++r) copyRow(r);
}
