#pragma once
// Pages for the skew finder and the deskew command: pages drawn already
// turned by known angles, rows of words of letter-sized boxes, each pixel dark
// when the point of the straight page it comes from lies in a letter, so no
// turn of the program's draws them; and pages with nothing to go by.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bitmap/TBitmap.hpp"

namespace skewpages {

struct TBox {
  double left, top, right, bottom;
};

// A page of `columns` columns of text, letters as boxes, with margins.
inline std::vector<TBox> Letters(int w, int h, int columns, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<TBox> letters;
  const double margin = 60, gap = 40;
  const double columnWidth = (w - 2 * margin - (columns - 1) * gap) / columns;
  for (int c = 0; c < columns; ++c) {
    // The columns' rows don't line up, and no two rows' edges lie at the
    // same fraction of a pixel, as on a page scanned: a turn of less than a
    // pixel over the page's width shows only in where the rows' edges step
    // from one row of pixels to the next.
    const double pitch = 20.37 + 4 * c;
    const double left = margin + c * (columnWidth + gap);
    for (double top = margin; top + pitch < h - margin; top += pitch) {
      if (rng() % 10 == 0) continue;  // a paragraph's end
      double x = left + 0.45 + (rng() % 6 == 0 ? 30 : 0);
      const double end = left + columnWidth - (rng() % 4 == 0 ? rng() % 200 : 0);
      while (true) {
        const int n = 1 + int(rng() % 9);  // letters in the word
        if (x + n * 9 > end) break;
        for (int i = 0; i < n; ++i, x += 9) {
          const double up = rng() % 3 == 0 ? 4 : 0;  // an ascender
          letters.push_back({x, top + 4 - up, x + 7, top + 12 + (rng() % 5 == 0 ? 3 : 0)});
        }
        x += 6;
      }
    }
  }
  return letters;
}

// The page turned counter-clockwise by `degrees` about its centre, each
// pixel as dark as the share of its area that falls in letters (4 x 4
// points), as a scanner sees it.
inline TBitmap TurnedPage(int w, int h, int columns, double degrees, std::uint32_t seed) {
  const std::vector<TBox> letters = Letters(w, h, columns, seed);
  // The letters of each row of pixels of the straight page, to look up fast.
  std::vector<std::vector<const TBox*>> byRow(std::size_t(h) + 1);
  for (const TBox& b : letters)
    for (int y = int(std::floor(b.top)); y <= int(std::ceil(b.bottom)) && y <= h; ++y)
      if (y >= 0) byRow[std::size_t(y)].push_back(&b);
  const double a = degrees * std::numbers::pi / 180;
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  const auto inLetter = [&](double x, double y) {
    // The straight page's point that the turn takes to (x, y).
    const double u = x - cx, v = y - cy;
    const double sx = cx + u * std::cos(a) - v * std::sin(a);
    const double sy = cy + u * std::sin(a) + v * std::cos(a);
    if (sy < 0 || sy >= h) return false;
    for (const TBox* b : byRow[std::size_t(sy)])
      if (sx >= b->left && sx < b->right && sy >= b->top && sy < b->bottom) return true;
    return false;
  };
  TBitmap page;
  page.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = page.ScanLine(y).data();
    for (int x = 0; x < w; ++x) {
      int dark = 0;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) dark += inLetter(x - 0.375 + 0.25 * j, y - 0.375 + 0.25 * i);
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = std::uint8_t(255 - dark * 255 / 16);
    }
  }
  return page;
}

inline TBitmap Filled(int w, int h, std::uint8_t level) {
  TBitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (std::uint8_t& v : b.ScanLine(y)) v = level;
  return b;
}

inline TBitmap Noise(int w, int h) {
  std::mt19937 rng(3);
  TBitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, rng() % 2 ? clBlack : clWhite);
  return b;
}

// Pages without rows, each with its name: blank, black, noise, and pages too
// small to have any.
inline std::vector<std::pair<std::string, TBitmap>> PagesWithoutRows() {
  return {
      {"blank", Filled(850, 1100, 255)},
      {"black", Filled(850, 1100, 0)},
      {"noise", Noise(850, 1100)},
      {"tiny", Filled(3, 2, 0)},
      {"empty", TBitmap()},
  };
}

}  // namespace skewpages
