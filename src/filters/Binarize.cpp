#include "filters/Binarize.hpp"

#include "platform/Checked.hpp"

void Binarize(const TBitmap& Src, TBitmap& Dst, std::int32_t Threshold) {
  Dst.SetWidth(Src.Width());
  Dst.SetHeight(Src.Height());
  if (Src.Width() == 0 || Src.Height() == 0) return;
  const std::int32_t limit = CheckedMul(7, Threshold);
  for (int y = 0; y < Src.Height(); ++y) {
    const auto src = Src.ScanLine(y);
    const auto dst = Dst.ScanLine(y);
    for (std::size_t i = 0; i < src.size(); i += 3) {
      // All three source bytes are read before any target byte: in place works.
      const std::int32_t sum = 2 * src[i + 2] + 4 * src[i + 1] + src[i];
      const std::uint8_t v = sum > limit ? 255 : 0;
      dst[i + 2] = v;
      dst[i + 1] = v;
      dst[i] = v;
    }
  }
}
