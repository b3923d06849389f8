#include "filters/DetectEdges.hpp"

std::uint16_t MaxWordValue(const TWordWordArray&) { return 0; }
void DetectEdges(const TBitmap&, TBitmap&, const TKernel3x3&) {}
