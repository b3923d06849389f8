#include "filters/AddBorder.hpp"

#include "bitmap/Checked.hpp"

void AddBorder(TBitmap& Bmp) {
  const int w = Bmp.Width();
  const int h = Bmp.Height();
  // Growing keeps the picture anchored at (0, 0); the added pixels are zero,
  // which is all that a bitmap without pixels ends up holding.
  Bmp.SetWidth(CheckedAdd(w, 2));
  Bmp.SetHeight(CheckedAdd(h, 2));
  // Source and target overlap: BitBlt reads the whole rectangle before writing.
  BitBlt(Bmp, 1, 1, w, h, Bmp, 0, 0);

  const int W = Bmp.Width();
  const int H = Bmp.Height();
  const int lastX = CheckedSub(W, 1), innerLastX = CheckedSub(W, 2);
  const int lastY = CheckedSub(H, 1), innerLastY = CheckedSub(H, 2);
  // The columns first, so that the full-width row copies after them carry the
  // end pixels along and leave the corners right.
  BitBlt(Bmp, 0, 0, 1, H, Bmp, 1, 0);
  BitBlt(Bmp, lastX, 0, 1, H, Bmp, innerLastX, 0);
  BitBlt(Bmp, 0, 0, W, 1, Bmp, 0, 1);
  BitBlt(Bmp, 0, lastY, W, 1, Bmp, 0, innerLastY);
  // The corners again from their diagonal neighbours; after the strips this
  // writes the values they already hold.
  Bmp.SetPixel(0, 0, Bmp.Pixel(1, 1));
  Bmp.SetPixel(lastX, 0, Bmp.Pixel(innerLastX, 1));
  Bmp.SetPixel(0, lastY, Bmp.Pixel(1, innerLastY));
  Bmp.SetPixel(lastX, lastY, Bmp.Pixel(innerLastX, innerLastY));
}
