#pragma once
#include <QWidget>

#include "bitmap/TBitmap.hpp"

// An image control that holds a picture and is never shown; the window keeps
// its loaded picture here.
class TImage : public QWidget {
  Q_OBJECT
public:
  explicit TImage(QWidget* parent = nullptr) : QWidget(parent) {}
  TBitmap& Bitmap() { return bitmap_; }
  const TBitmap& Bitmap() const { return bitmap_; }

private:
  TBitmap bitmap_;
};
