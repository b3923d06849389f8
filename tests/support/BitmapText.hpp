#pragma once
// Tiny pictures written as text rows, one character a pixel:
//   '#' or 'K' black, '.' or 'W' white, 'R' red, 'G' green, 'B' blue,
//   'Y' yellow, 'C' cyan, 'M' magenta, 'g' mid grey (128, 128, 128).
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmap/TBitmap.hpp"

inline TColor ColorOfChar(char c) {
  switch (c) {
    case '#':
    case 'K': return RGB(0, 0, 0);
    case '.':
    case 'W': return RGB(255, 255, 255);
    case 'R': return RGB(255, 0, 0);
    case 'G': return RGB(0, 255, 0);
    case 'B': return RGB(0, 0, 255);
    case 'Y': return RGB(255, 255, 0);
    case 'C': return RGB(0, 255, 255);
    case 'M': return RGB(255, 0, 255);
    case 'g': return RGB(128, 128, 128);
  }
  throw std::invalid_argument(std::string("no colour for '") + c + "'");
}

inline TBitmap FromRows(const std::vector<std::string>& rows) {
  TBitmap b;
  const int h = int(rows.size());
  const int w = h == 0 ? 0 : int(rows[0].size());
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    if (int(rows[y].size()) != w) throw std::invalid_argument("rows of unequal length");
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, ColorOfChar(rows[y][x]));
  }
  return b;
}

// A w x h picture of one colour.
inline TBitmap Uniform(int w, int h, TColor c) {
  TBitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, c);
  return b;
}

// White with three dark strokes of three angles, so that line detection
// finds many lines of several angles with ends inside the picture.
inline TBitmap Strokes() {
  TBitmap b = Uniform(160, 100, clWhite);
  for (int x = 10; x < 150; ++x) b.SetPixel(x, 20, clBlack);
  for (int y = 5; y < 95; ++y) b.SetPixel(120, y, clBlack);
  for (int i = 0; i < 80; ++i) b.SetPixel(20 + i, 90 - i, clBlack);
  return b;
}

// A picture whose pixels all differ (for w * h < 2^24).
inline TBitmap AllDifferent(int w, int h) {
  TBitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, TColor(y * w + x + 1) * 2654435761u & 0xFFFFFF);
  return b;
}
