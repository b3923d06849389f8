#include "lines/Hough.hpp"
#include "lines/HoughRounding.hpp"
#include "platform/Checked.hpp"

using hough_detail::RoundToInt32;
using hough_detail::TableAt;

void HoughVote(const TBitmap& Bmp, THoughCounter& Counter, const TTrigTable& SinTable,
               const TTrigTable& CosTable) {
  const int width = Bmp.Width();
  const int height = Bmp.Height();
  const int lastStep = Counter.LastRow();
  const int lastBin = Counter.LastCell();
  for (int y = 0; y < height; ++y) {
    const auto row = Bmp.ScanLine(y);
    const long double fy = y;
    for (int x = 0; x < width; ++x) {
      if (row[3 * std::size_t(x) + 2] >= 128) continue;  // only the red byte decides
      const long double fx = x;
      for (int a = 0; a <= lastStep; ++a) {
        // Each product and the sum are rounded to extended precision, in this order.
        const long double alongX = fx * TableAt(CosTable, a);
        const long double alongY = fy * TableAt(SinTable, a);
        const long double v = alongX + alongY;
        const std::int32_t k = CheckedAdd(RoundToInt32(v), kDistanceOffset);
        if (k < 0 || k > lastBin) continue;
        std::uint16_t& cell = Counter.Row(a)[std::size_t(k)];
        if (cell == 0xFFFF) throw EIntOverflow();
        ++cell;
      }
    }
  }
}
