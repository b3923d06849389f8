#pragma once
// Where a picture lies in a box: its zoom and the box position of its top-left
// corner, in logical pixels. Kept free of widgets so that every rule can be
// tested without drawing.
#include <span>

// Every zoom the step keys reach: each power of two from 1/32 to 32 and one
// step between each two of them, smallest first.
std::span<const double> ZoomSteps();
// The zoom `steps` steps along ZoomSteps() from `scale` (negative: smaller),
// stopping at either end; from a zoom between two steps, the first step goes
// to the neighbouring one.
double SteppedZoom(double scale, int steps);

// Which axes a zoom changes; a view of one scale changes both whatever it is
// asked.
enum class TZoomAxes { Both, Across, Down };

// What the wheel, dragging and the zoom keys ask of a view (TZoomInput).
class TMovableView {
public:
  virtual void Zoom(int steps, double anchorX, double anchorY, TZoomAxes axes) = 0;
  virtual void ZoomAtCentre(int steps) = 0;
  virtual void Pan(double dx, double dy) = 0;
  virtual void Fit() = 0;
  virtual void Actual() = 0;

protected:
  ~TMovableView() = default;
};

class TZoomView final : public TMovableView {
public:
  // A picture at least this wide or high keeps at least this many pixels of
  // it inside the box, however it is moved.
  static constexpr double kKeepVisible = 32;

  double Scale() const { return scale_; }
  // Box coordinates of the picture's top-left corner.
  double OriginX() const { return originX_; }
  double OriginY() const { return originY_; }
  // Whether the view follows the box's size with a fit.
  bool Fitting() const { return fitting_; }

  // The box was resized: a fitted view fits again, any other keeps its zoom
  // and is only moved back into the box if it would leave it.
  void SetBox(int w, int h);
  // A new picture: 100 %, its top-left pixel at the box's top-left corner.
  void ShowNew(int w, int h);
  // The shown picture was replaced by one made from it or from the same
  // source. In the view a load gives, not moved since, every picture shows
  // from its top-left pixel. Otherwise zoom and position stay and a picture
  // of another size is aligned on its centre with the old one, so one that
  // gained a ring of k pixels keeps every point the user is looking at in
  // place.
  void ShowReplaced(int w, int h);

  // The whole picture, as large as the box allows but never above 100 %,
  // centred; kept so when the box is resized, until the next zoom or move.
  void Fit() override;
  // As after a load.
  void Actual() override;
  // Moves `steps` steps along ZoomSteps() (negative: smaller), keeping the
  // picture point under (anchorX, anchorY) in place. From a zoom between two
  // steps, the first step goes to the neighbouring one.
  void Zoom(int steps, double anchorX, double anchorY);
  void Zoom(int steps, double anchorX, double anchorY, TZoomAxes) override {
    Zoom(steps, anchorX, anchorY);
  }
  // Zooms around the box's centre.
  void Zoom(int steps) { Zoom(steps, boxW_ / 2.0, boxH_ / 2.0); }
  void ZoomAtCentre(int steps) override { Zoom(steps); }
  // Moves the picture by (dx, dy) box pixels, as far as it may go.
  void Pan(double dx, double dy) override;

private:
  // Brings the origin back so that at least `keep` pixels of the shown
  // picture (or all of it, when smaller) stay inside the box on each axis.
  void Clamp(double keep);
  void NoteMove(double wasX, double wasY, double wasScale);

  int boxW_ = 0, boxH_ = 0;
  int pictureW_ = 0, pictureH_ = 0;
  double scale_ = 1;
  double originX_ = 0, originY_ = 0;
  bool fitting_ = false;
  bool moved_ = false;  // the user zoomed or moved it since the last ShowNew or Actual
};

// Where a grid lies in a box when its two axes are scaled apart, as a plot
// is: fitted, it fills the box (the default for every new grid, and kept
// when the box is resized, until the next zoom or move); each axis zooms
// alone or both together, and SquareCells gives the cells one aspect.
class TPlotView final : public TMovableView {
public:
  double ScaleX() const { return scaleX_; }
  double ScaleY() const { return scaleY_; }
  double OriginX() const { return originX_; }
  double OriginY() const { return originY_; }
  bool Fitting() const { return fitting_; }

  void SetBox(int w, int h);
  void ShowNew(int w, int h);
  void Fit() override;
  // Each grid cell one box pixel, from the top-left cell.
  void Actual() override;
  // Each axis asked moves along ZoomSteps() from its own scale, keeping the
  // grid point under the anchor in place.
  void Zoom(int steps, double anchorX, double anchorY, TZoomAxes axes) override;
  void ZoomAtCentre(int steps) override { Zoom(steps, boxW_ / 2.0, boxH_ / 2.0, TZoomAxes::Both); }
  void Pan(double dx, double dy) override;
  // The rows take the columns' scale, the row at the box's middle kept.
  void SquareCells();

private:
  void Clamp();

  int boxW_ = 0, boxH_ = 0;
  int gridW_ = 0, gridH_ = 0;
  double scaleX_ = 1, scaleY_ = 1;
  double originX_ = 0, originY_ = 0;
  bool fitting_ = false;
};
