#pragma once
// A rows x cells matrix of 16-bit unsigned values, created with every cell 0.
// Every index and every stored value is range-tested (ERangeError), so a value
// is never cut to 16 bits. Stored as one block, indexed [row][cell], from
// BigBufferAllocator: an accumulator or a picture's edge strengths is a
// megabyte and more, which a thread that keeps its blocks (TBigBufferReuse)
// takes again for the next picture instead of faulting in fresh pages.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "bitmap/Checked.hpp"
#include "machine/BigBuffer.hpp"

class TWordMatrix {
public:
  TWordMatrix() = default;
  TWordMatrix(int rows, int cells) { Resize(rows, cells); }

  // Sizes to rows x cells with every cell 0; EOutOfMemory when it can't.
  void Resize(int rows, int cells) {
    if (rows < 0 || cells < 0) throw ERangeError();
    Words data;
    ResizeOrThrow(data, CheckedSizeMul(std::size_t(rows), std::size_t(cells)));
    std::fill(data.begin(), data.end(), std::uint16_t(0));  // the allocator leaves them unset
    data_.swap(data);
    rows_ = rows;
    cells_ = cells;
  }
  void Clear() {
    Words().swap(data_);
    rows_ = cells_ = 0;
  }

  int Rows() const { return rows_; }
  int Cells() const { return cells_; }
  int LastRow() const { return rows_ - 1; }
  int LastCell() const { return cells_ - 1; }

  std::uint16_t At(int row, int cell) const {
    Check(row, cell);
    return data_[Index(row, cell)];
  }
  void Set(int row, int cell, std::int64_t value) {
    Check(row, cell);
    if (value < 0 || value > 0xFFFF) throw ERangeError();
    data_[Index(row, cell)] = std::uint16_t(value);
  }

  std::span<std::uint16_t> Row(int row) {
    if (row < 0 || row >= rows_) throw ERangeError();
    return {data_.data() + Index(row, 0), std::size_t(cells_)};
  }
  std::span<const std::uint16_t> Row(int row) const {
    if (row < 0 || row >= rows_) throw ERangeError();
    return {data_.data() + Index(row, 0), std::size_t(cells_)};
  }

private:
  void Check(int row, int cell) const {
    if (row < 0 || row >= rows_ || cell < 0 || cell >= cells_) throw ERangeError();
  }
  std::size_t Index(int row, int cell) const {
    return std::size_t(row) * std::size_t(cells_) + std::size_t(cell);
  }

  using Words = std::vector<std::uint16_t, BigBufferAllocator<std::uint16_t>>;
  int rows_ = 0;
  int cells_ = 0;
  Words data_;
};

// The largest cell, 0 for an array without cells.
inline std::uint16_t MaxWordValue(const TWordMatrix& a) {
  std::uint16_t best = 0;
  for (int r = 0; r < a.Rows(); ++r)
    for (const std::uint16_t v : a.Row(r)) best = std::max(best, v);
  return best;
}
