// The whole picture in view: zoom keys, wheel and drag in the window, and what
// the paint box then shows, read back from its pixels. ctest runs every test
// here twice, the second time with QT_SCALE_FACTOR=2.
#include <gtest/gtest.h>

#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "WindowHarness.hpp"
#include "commands/ImageCommands.hpp"
#include "view/ZoomView.hpp"

namespace {

QColor ColourOf(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

bool ClearlyRed(QColor c) { return c.red() >= 200 && c.green() <= 60 && c.blue() <= 60; }

class View : public WindowHarness {
protected:
  void SetUp() override {
    WindowHarness::SetUp();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }
  TPaintBox* Box() { return form_->findChild<TPaintBox*>("PaintBox1"); }
  void Press(Qt::Key key) { QTest::keyClick(form_.get(), key, Qt::ControlModifier); }
  // One wheel turn of `notches` (positive: away from the user) at a box point.
  void Wheel(QPoint at, int notches, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWheelEvent e(at, Box()->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120 * notches),
                  Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Box(), &e);
  }
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(Box(), Qt::LeftButton, {}, from);
    QTest::mouseMove(Box(), (from + to) / 2);
    QTest::mouseMove(Box(), to);
    QTest::mouseRelease(Box(), Qt::LeftButton, {}, to);
  }
  QColor Window() const { return form_->palette().window().color(); }
  // Device pixels per box pixel.
  double Ratio(const QImage& shown) { return double(shown.width()) / Box()->width(); }

  // The box shows picture at a zoom of `scale` (100 % or more) with its
  // top-left corner at box point (ox, oy): each picture pixel a sharp
  // scale x scale square there, so the screen pixel whose centre lies in it
  // has its colour; the window colour around the picture.
  void ExpectShows(const TBitmap& picture, double scale, double ox, double oy) {
    const QImage shown = Display();
    const double ratio = Ratio(shown);
    int wrong = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const double px = std::floor(((x + 0.5) / ratio - ox) / scale);
        const double py = std::floor(((y + 0.5) / ratio - oy) / scale);
        const bool inside = px >= 0 && py >= 0 && px < picture.Width() && py < picture.Height();
        const QColor want = inside ? ColourOf(picture.Pixel(int(px), int(py))) : Window();
        if (shown.pixelColor(x, y) != want && wrong++ == 0)
          ADD_FAILURE() << "device pixel " << x << "," << y << " shows "
                        << shown.pixelColor(x, y).name().toStdString() << ", not "
                        << want.name().toStdString() << " (zoom " << scale << ", origin " << ox
                        << "," << oy << ")";
      }
    EXPECT_EQ(wrong, 0) << "pixels wrong";
  }
};

TEST_F(View, DrawsOnTheScreensOwnPixels) {
  LoadThroughDialog(kPicture);
  const double factor = qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble();
  EXPECT_EQ(Display().size(), Box()->size() * factor);
}

TEST_F(View, ZoomKeysStepAroundTheCentreAndCtrl1ReturnsToTheLoadedView) {
  const TBitmap picture = AllDifferent(200, 120);
  LoadThroughDialog(picture);
  ExpectShows(picture, 1, 0, 0);
  const double cx = Box()->width() / 2.0, cy = Box()->height() / 2.0;
  Press(Qt::Key_Plus);
  ExpectShows(picture, 1.5, cx - 1.5 * cx, cy - 1.5 * cy);
  Press(Qt::Key_Equal);
  ExpectShows(picture, 2, -cx, -cy);
  Press(Qt::Key_Minus);
  ExpectShows(picture, 1.5, cx - 1.5 * cx, cy - 1.5 * cy);
  Press(Qt::Key_Plus);
  Press(Qt::Key_Plus);
  Press(Qt::Key_1);
  ExpectShows(picture, 1, 0, 0);
}

TEST_F(View, CtrlWheelZoomsAroundTheCursor) {
  const TBitmap picture = AllDifferent(200, 120);
  LoadThroughDialog(picture);
  Wheel({40, 20}, 2, Qt::ControlModifier);  // the picture point (40, 20) stays put
  ExpectShows(picture, 2, -40, -20);
  Wheel({60, 30}, -1, Qt::ControlModifier);
  ExpectShows(picture, 1.5, 60 - (60 + 40) * 0.75, 30 - (30 + 20) * 0.75);
}

TEST_F(View, WheelAndDragMoveThePictureButNeverOutOfTheBox) {
  const TBitmap picture = AllDifferent(1000, 600);
  LoadThroughDialog(picture);
  const int step = TZoomInput::kWheelPixels;
  Wheel({100, 100}, -1);  // towards the user: the picture moves up
  ExpectShows(picture, 1, 0, -step);
  Wheel({100, 100}, -1, Qt::ShiftModifier);
  ExpectShows(picture, 1, -step, -step);
  Drag({100, 100}, {70, 90});
  ExpectShows(picture, 1, -step - 30, -step - 10);

  // As far as it goes each way: a corner of the picture stays in sight.
  const double keep = TZoomView::kKeepVisible;
  const int w = Box()->width(), h = Box()->height();
  Drag({200, 200}, {-5000, -5000});
  ExpectShows(picture, 1, keep - 1000, keep - 600);
  Drag({10, 10}, {5000, 5000});
  ExpectShows(picture, 1, w - keep, h - keep);
  for (int i = 0; i < 20; ++i) Wheel({10, 10}, 1);
  ExpectShows(picture, 1, w - keep, h - keep);
}

TEST_F(View, CommandsKeepTheViewAndTheEdgeRingKeepsEachPointInPlace) {
  const TBitmap picture = AllDifferent(200, 120);
  LoadThroughDialog(picture);
  Wheel({40, 20}, 2, Qt::ControlModifier);
  Click("Button2");
  ExpectShows(BinarizeCommand(picture), 2, -40, -20);
  Click("Button3");
  const TBitmap edges = EdgesCommand(picture);
  ExpectShows(edges, 2, -42, -22);
  Click("Button4");
  ExpectShows(LinesCommand(edges), 2, -42, -22);
  Click("Button2");
  ExpectShows(BinarizeCommand(picture), 2, -40, -20);
  LoadThroughDialog(picture);
  ExpectShows(picture, 1, 0, 0);
}

TEST_F(View, UntilTheUserZoomsOrMovesEveryResultShowsFromItsTopLeftPixel) {
  const TBitmap picture = AllDifferent(200, 120);
  const TBitmap edges = EdgesCommand(picture);
  const TBitmap lines = LinesCommand(edges);
  LoadThroughDialog(picture);
  Click("Button3");
  ExpectShows(edges, 1, 0, 0);
  Click("Button4");
  ExpectShows(lines, 1, 0, 0);
  Click("Button2");
  ExpectShows(BinarizeCommand(picture), 1, 0, 0);
  // Ctrl+1 is the loaded view again, whatever came before it.
  Wheel({40, 20}, 2, Qt::ControlModifier);
  Drag({100, 100}, {70, 90});
  Press(Qt::Key_1);
  Click("Button3");
  ExpectShows(edges, 1, 0, 0);
  Click("Button4");
  ExpectShows(lines, 1, 0, 0);
  // A move alone is the user's choice of place: the ring keeps it.
  Drag({100, 100}, {90, 95});
  Click("Button2");
  ExpectShows(BinarizeCommand(picture), 1, -10 + 1, -5 + 1);
}

// What counts as the user's zoom or move, after which the edge map's ring is
// centred on the picture it came from: any change of the place or of the
// scale, even a zoom that keeps the top-left pixel where it was.
TEST_F(View, AnyZoomOrMoveByTheUserKeepsTheViewForTheNextResult) {
  const TBitmap picture = AllDifferent(200, 120);
  const TBitmap edges = EdgesCommand(picture);
  struct Case {
    const char* name;
    std::function<void()> act;
    double scale, x, y;  // where the edge map then shows
  };
  const Case cases[] = {
      {"CtrlWheelAtTheTopLeftPixel",
       [&] {
         Wheel({0, 0}, 2, Qt::ControlModifier);
       },
       2, -2, -2},
      {"CtrlWheelElsewhere",
       [&] {
         Wheel({40, 20}, 2, Qt::ControlModifier);
       },
       2, -42, -22},
      {"ZoomKeys",
       [&] {
         Press(Qt::Key_Plus);
         Press(Qt::Key_Minus);
       },
       1, -1, -1},
      {"Drag",
       [&] {
         Drag({100, 100}, {90, 95});
       },
       1, -11, -6},
      {"Nothing", [] {}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadThroughDialog(picture);
    c.act();
    Click("Button3");
    ExpectShows(edges, c.scale, c.x, c.y);
  }
}

// A white photograph-sized picture crossed by one-pixel red lines, as line
// detection draws them.
TBitmap RedLinesOnWhite(int w, int h, int lineX, int lineY) {
  TBitmap b = Uniform(w, h, clWhite);
  for (int y = 0; y < h; ++y) b.SetPixel(lineX, y, clRed);
  for (int x = 0; x < w; ++x) b.SetPixel(x, lineY, clRed);
  return b;
}

TEST_F(View, FitShowsTheWholePictureWithItsLinesClearlyRedAndFollowsTheWindow) {
  const int W = 4000, H = 3000, lineX = 1234, lineY = 1777;
  LoadThroughDialog(RedLinesOnWhite(W, H, lineX, lineY));
  Press(Qt::Key_0);
  for (const QSize windowSize : {QSize(487, 374), QSize(700, 500)}) {
    form_->resize(windowSize);
    SCOPED_TRACE(testing::Message()
                 << "window " << windowSize.width() << "x" << windowSize.height());
    const QImage shown = Display();
    const double ratio = Ratio(shown);
    const double bw = Box()->width(), bh = Box()->height();
    const double s = std::min(bw / W, bh / H);
    const double left = (bw - W * s) / 2, top = (bh - H * s) / 2;
    const double redX = left + (lineX + 0.5) * s, redY = top + (lineY + 0.5) * s;
    std::vector<bool> rowHasRed(std::size_t(shown.height()));
    std::vector<bool> columnHasRed(std::size_t(shown.width()));
    int wrong = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const double lx = (x + 0.5) / ratio, ly = (y + 0.5) / ratio;  // box point
        const QColor c = shown.pixelColor(x, y);
        const bool nearLineX = std::abs(lx - redX) < 2, nearLineY = std::abs(ly - redY) < 2;
        bool ok = true;
        if (lx < left - 1 || lx > left + W * s + 1 || ly < top - 1 || ly > top + H * s + 1) {
          ok = c == Window();
        } else if (lx > left + 1 && lx < left + W * s - 1 && ly > top + 1 && ly < top + H * s - 1) {
          if (ClearlyRed(c)) {
            ok = nearLineX || nearLineY;
            if (nearLineX) rowHasRed[std::size_t(y)] = true;
            if (nearLineY) columnHasRed[std::size_t(x)] = true;
          } else {
            ok = c == QColor(Qt::white);
          }
        }
        if (!ok && wrong++ == 0)
          ADD_FAILURE() << "device pixel " << x << "," << y << " shows " << c.name().toStdString();
      }
    EXPECT_EQ(wrong, 0);
    for (int y = 0; y < shown.height(); ++y) {
      const double ly = (y + 0.5) / ratio;
      if (ly > top + 1 && ly < top + H * s - 1 && std::abs(ly - redY) >= 2) {
        ASSERT_TRUE(rowHasRed[std::size_t(y)]) << "the upright line is lost in device row " << y;
      }
    }
    for (int x = 0; x < shown.width(); ++x) {
      const double lx = (x + 0.5) / ratio;
      if (lx > left + 1 && lx < left + W * s - 1 && std::abs(lx - redX) >= 2) {
        ASSERT_TRUE(columnHasRed[std::size_t(x)])
            << "the level line is lost in device column " << x;
      }
    }
  }
  Press(Qt::Key_1);  // the lines lie beyond the box at 100 %
  ExpectShows(Uniform(Box()->width(), Box()->height(), clWhite), 1, 0, 0);
}

TEST_F(View, FitLeavesASmallPictureAt100PercentInTheMiddle) {
  LoadThroughDialog(kPicture);
  Press(Qt::Key_0);
  ExpectShows(kPicture, 1, std::floor((Box()->width() - kPicture.Width()) / 2.0),
              std::floor((Box()->height() - kPicture.Height()) / 2.0));
}

TEST_F(View, BelowFullSizeFineDetailIsAveragedNotPicked) {
  // One-pixel dark and light squares: any pixel picked from them is dark or
  // light, an average of them grey. Of only black and white, a binarized
  // page's or an edge map's, the reduction keeps the dark ones instead.
  struct Case {
    TColor light;
    int shownRed;  // what every pixel of the picture shows as
  };
  for (const Case c : {Case{RGB(254, 254, 254), 127}, Case{clWhite, 0}}) {
    TBitmap checks = Uniform(200, 120, c.light);
    for (int y = 0; y < 120; ++y)
      for (int x = (y % 2); x < 200; x += 2) checks.SetPixel(x, y, clBlack);
    LoadThroughDialog(checks);
    for (int i = 0; i < 4; ++i) Press(Qt::Key_Minus);  // 3/4, 1/2, 3/8, 1/4
    const QImage shown = Display();
    const double ratio = Ratio(shown);
    int grey = 0, other = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QColor p = shown.pixelColor(x, y);
        if (p == Window()) continue;
        if (std::abs(p.red() - c.shownRed) <= 1 && p.red() == p.green() && p.green() == p.blue())
          ++grey;
        else
          ++other;
      }
    EXPECT_EQ(other, 0) << c.shownRed;
    EXPECT_GE(grey, (50 - 1) * (30 - 1) * ratio * ratio) << "a quarter of 200 x 120";
    EXPECT_LE(grey, (50 + 1) * (30 + 1) * ratio * ratio);
  }
}

}  // namespace

int main(int argc, char** argv) { return WindowTestMain(argc, argv); }
