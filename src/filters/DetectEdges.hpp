#pragma once
#include <array>
#include <cstdint>

#include "bitmap/TBitmap.hpp"
#include "bitmap/WordArray.hpp"

// K[r][c]: row r from the top, column c from the left.
using TKernel3x3 = std::array<std::array<std::int32_t, 3>, 3>;

// Row above minus row below: with its transpose, the two Prewitt kernels.
inline constexpr TKernel3x3 EdgeKernel = {{{1, 1, 1}, {0, 0, 0}, {-1, -1, -1}}};

// Dst becomes the black-on-white edge map of Src (same size). Src and Dst may
// be the same bitmap.
//
// At every pixel with a full 3 x 3 neighbourhood the kernel is laid over it
// unflipped (K[0][0] over the upper-left neighbour) and, separately, its
// transpose; each colour channel is filtered by itself. A direction's strength
// is the sum of the absolute channel responses, the pixel's strength the
// larger of the two directions. A pixel turns black when 8 * strength exceeds
// the largest strength of the picture; the outer ring has no strength and
// always turns white, and so does a picture narrower or lower than 3 pixels.
//
// Kernels larger than EdgeKernel are accepted: a product or sum outside 32 bits
// raises EIntOverflow, a strength above 65535 raises ERangeError. Either is
// raised after Dst has taken Src's size and before any pixel of it is written.
void DetectEdges(const TBitmap& Src, TBitmap& Dst, const TKernel3x3& Kernel);
