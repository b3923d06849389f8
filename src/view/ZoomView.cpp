#include "view/ZoomView.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Each power of two and one and a half times it: alternate steps of 3/2 and
// 4/3, so no step changes the size by much more than the other.
constexpr std::array<double, 21> kSteps = {
    1.0 / 32, 3.0 / 64, 1.0 / 16, 3.0 / 32, 1.0 / 8, 3.0 / 16, 1.0 / 4,
    3.0 / 8,  1.0 / 2,  3.0 / 4,  1,        1.5,     2,        3,
    4,        6,        8,        12,       16,      24,       32};

// Zooms that differ by less than this are the same step: a fit may land a
// rounding error away from one.
constexpr double kSameZoom = 1e-9;

}  // namespace

std::span<const double> ZoomSteps() { return kSteps; }

double SteppedZoom(double scale, int steps) {
  double target = scale;
  for (; steps > 0; --steps) {
    const auto next = std::find_if(kSteps.begin(), kSteps.end(),
                                   [&](double s) { return s > target * (1 + kSameZoom); });
    if (next == kSteps.end()) break;
    target = *next;
  }
  for (; steps < 0; ++steps) {
    const auto next = std::find_if(kSteps.rbegin(), kSteps.rend(),
                                   [&](double s) { return s < target * (1 - kSameZoom); });
    if (next == kSteps.rend()) break;
    target = *next;
  }
  return target;
}

void TZoomView::SetBox(int w, int h) {
  boxW_ = std::max(w, 0);
  boxH_ = std::max(h, 0);
  if (fitting_)
    Fit();
  else
    Clamp(kKeepVisible);
}

void TZoomView::ShowNew(int w, int h) {
  pictureW_ = std::max(w, 0);
  pictureH_ = std::max(h, 0);
  Actual();
}

void TZoomView::ShowReplaced(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  if (w == pictureW_ && h == pictureH_) return;
  if (!moved_) {
    pictureW_ = w;
    pictureH_ = h;
    return;
  }
  originX_ += (pictureW_ - w) / 2.0 * scale_;
  originY_ += (pictureH_ - h) / 2.0 * scale_;
  pictureW_ = w;
  pictureH_ = h;
  fitting_ = false;
  // A ring is narrower than the usual margin; one pixel in sight is enough
  // not to lose the picture, and any more would move the points the user
  // is comparing.
  Clamp(1);
}

void TZoomView::Fit() {
  fitting_ = true;
  moved_ = true;
  if (pictureW_ == 0 || pictureH_ == 0 || boxW_ == 0 || boxH_ == 0) return;
  scale_ = std::min({1.0, double(boxW_) / pictureW_, double(boxH_) / pictureH_});
  // The scale that fills one side may come out an ulp too large; the margin
  // is then 0, not -1, or the picture's first column or row would be cut.
  originX_ = std::floor(std::max(0.0, boxW_ - pictureW_ * scale_) / 2);
  originY_ = std::floor(std::max(0.0, boxH_ - pictureH_ * scale_) / 2);
}

void TZoomView::Actual() {
  fitting_ = false;
  moved_ = false;
  scale_ = 1;
  originX_ = 0;
  originY_ = 0;
}

void TZoomView::Zoom(int steps, double anchorX, double anchorY) {
  if (steps == 0) return;
  fitting_ = false;
  const double target = SteppedZoom(scale_, steps);
  const double wasX = originX_, wasY = originY_, wasScale = scale_;
  const double k = target / scale_;
  originX_ = anchorX - (anchorX - originX_) * k;
  originY_ = anchorY - (anchorY - originY_) * k;
  scale_ = target;
  Clamp(kKeepVisible);
  NoteMove(wasX, wasY, wasScale);
}

void TZoomView::Pan(double dx, double dy) {
  fitting_ = false;
  const double wasX = originX_, wasY = originY_;
  originX_ += dx;
  originY_ += dy;
  Clamp(kKeepVisible);
  NoteMove(wasX, wasY, scale_);
}

void TZoomView::NoteMove(double wasX, double wasY, double wasScale) {
  // A wheel turn against the edge or a zoom key at its limit leaves the view
  // as it was, and so still the loaded one.
  if (originX_ != wasX || originY_ != wasY || scale_ != wasScale) moved_ = true;
}

namespace {
// Brings origin back so that at least `keep` pixels of a picture of `shown`
// box pixels (or all of it, when smaller) stay inside a box of `box`.
void ClampAxis(double& origin, double keep, int box, double shown) {
  const double least = std::min({keep, shown, double(box)});
  origin = std::clamp(origin, least - shown, box - least);
}
}  // namespace

void TZoomView::Clamp(double keep) {
  ClampAxis(originX_, keep, boxW_, pictureW_ * scale_);
  ClampAxis(originY_, keep, boxH_, pictureH_ * scale_);
}

void TPlotView::SetBox(int w, int h) {
  boxW_ = std::max(w, 0);
  boxH_ = std::max(h, 0);
  if (fitting_)
    Fit();
  else
    Clamp();
}

void TPlotView::ShowNew(int w, int h) {
  gridW_ = std::max(w, 0);
  gridH_ = std::max(h, 0);
  Fit();
}

void TPlotView::Fit() {
  fitting_ = true;
  originX_ = originY_ = 0;
  if (gridW_ == 0 || gridH_ == 0 || boxW_ == 0 || boxH_ == 0) return;
  scaleX_ = double(boxW_) / gridW_;
  scaleY_ = double(boxH_) / gridH_;
}

void TPlotView::Actual() {
  fitting_ = false;
  scaleX_ = scaleY_ = 1;
  originX_ = originY_ = 0;
}

void TPlotView::Zoom(int steps, double anchorX, double anchorY, TZoomAxes axes) {
  if (steps == 0) return;
  fitting_ = false;
  const auto zoomAxis = [&](double& scale, double& origin, double anchor) {
    const double target = SteppedZoom(scale, steps);
    origin = anchor - (anchor - origin) * (target / scale);
    scale = target;
  };
  if (axes != TZoomAxes::Down) zoomAxis(scaleX_, originX_, anchorX);
  if (axes != TZoomAxes::Across) zoomAxis(scaleY_, originY_, anchorY);
  Clamp();
}

void TPlotView::Pan(double dx, double dy) {
  fitting_ = false;
  originX_ += dx;
  originY_ += dy;
  Clamp();
}

void TPlotView::SquareCells() {
  fitting_ = false;
  const double middle = boxH_ / 2.0;
  originY_ = middle - (middle - originY_) * (scaleX_ / scaleY_);
  scaleY_ = scaleX_;
  Clamp();
}

void TPlotView::Clamp() {
  ClampAxis(originX_, TZoomView::kKeepVisible, boxW_, gridW_ * scaleX_);
  ClampAxis(originY_, TZoomView::kKeepVisible, boxH_, gridH_ * scaleY_);
}
