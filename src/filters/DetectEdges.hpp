#pragma once
#include <array>
#include <cstdint>

#include "platform/TBitmap.hpp"
#include "platform/WordArray.hpp"

// K[r][c]: row r from the top, column c from the left.
using TKernel3x3 = std::array<std::array<std::int32_t, 3>, 3>;

// Row above minus row below: with its transpose, the two Prewitt kernels.
inline constexpr TKernel3x3 EdgeKernel = {{{1, 1, 1}, {0, 0, 0}, {-1, -1, -1}}};

// The largest cell, 0 for an array without cells.
std::uint16_t MaxWordValue(const TWordWordArray& a);

// Dst becomes the black-on-white edge map of Src (same size). Src and Dst may
// be the same bitmap.
void DetectEdges(const TBitmap& Src, TBitmap& Dst, const TKernel3x3& Kernel);
