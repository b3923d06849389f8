#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bitmap/Checked.hpp"
#include "lines/Hough.hpp"

TBitmap HoughVotesPicture(const THoughCounter& Counter) {
  const std::uint16_t most = MaxWordValue(Counter);
  // One grey level for each count up to the largest, so that a million cells
  // cost a table look-up each instead of a logarithm.
  std::vector<std::uint8_t> grey;
  ResizeOrThrow(grey, std::size_t(most) + 1);
  // Base 2 and the product first: where 1 + c and 1 + most are powers of two
  // the grey is an exact fraction, so a half rounds up as it should rather
  // than as the last bit of a logarithm falls.
  const double scale = std::log2(1.0 + most);
  for (int c = 1; c <= most; ++c)
    grey[std::size_t(c)] = std::uint8_t(std::lround(255.0 * std::log2(1.0 + c) / scale));
  TBitmap picture;
  picture.SetSize(Counter.Cells(), Counter.Rows());
  for (int a = 0; a < Counter.Rows(); ++a) {
    const auto cells = Counter.Row(a);
    const auto row = picture.ScanLine(a);
    for (std::size_t k = 0; k < cells.size(); ++k)
      std::fill_n(row.begin() + std::ptrdiff_t(3 * k), 3, grey[cells[k]]);
  }
  return picture;
}
