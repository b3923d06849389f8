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
#include "view/Pyramid.hpp"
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
  const int step = TPaintBox::kWheelPixels;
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
  // One-pixel black and white squares: any pixel picked from them is black
  // or white, an average of them grey.
  TBitmap checks = Uniform(200, 120, clWhite);
  for (int y = 0; y < 120; ++y)
    for (int x = (y % 2); x < 200; x += 2) checks.SetPixel(x, y, clBlack);
  LoadThroughDialog(checks);
  for (int i = 0; i < 4; ++i) Press(Qt::Key_Minus);  // 3/4, 1/2, 3/8, 1/4
  const QImage shown = Display();
  const double ratio = Ratio(shown);
  int grey = 0, other = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QColor c = shown.pixelColor(x, y);
      if (c == Window()) continue;
      if (std::abs(c.red() - 128) <= 1 && c.red() == c.green() && c.green() == c.blue())
        ++grey;
      else
        ++other;
    }
  EXPECT_EQ(other, 0);
  EXPECT_GE(grey, (50 - 1) * (30 - 1) * ratio * ratio) << "a quarter of 200 x 120 in grey";
  EXPECT_LE(grey, (50 + 1) * (30 + 1) * ratio * ratio);
}

TEST(Pyramid, AveragesBlocksAndKeepsTheLineColour) {
  struct Case {
    const char* what;
    std::vector<std::string> picture, half;
  };
  const Case cases[] = {
      {"checks average to grey", {"#.#.", ".#.#"}, {"gg"}},
      {"one red pixel takes its block", {"....", ".R.."}, {"R."}},
      {"odd edges average what they hold", {"#.R", ".#."}, {"gR"}},
      {"odd bottom row", {"##", "..", "R."}, {"g", "R"}},
      {"colours average channel by channel", {"CM", "Y#"}, {"g"}},
  };
  for (const Case& c : cases) {
    TBitmap half;
    HalvePicture(FromRows(c.picture), half);
    EXPECT_EQ(half, FromRows(c.half)) << c.what;
  }
  // Near the line colour is no line: it is averaged like any other.
  TBitmap nearRed = Uniform(2, 1, RGB(254, 0, 0));
  nearRed.SetPixel(1, 0, RGB(0, 0, 0));
  TBitmap half;
  HalvePicture(nearRed, half);
  EXPECT_EQ(half.Pixel(0, 0), RGB(127, 0, 0));
}

// The block rule pixel by pixel: the line colour if any pixel of the block
// has it, else each channel's rounded mean.
TColor Block(const TBitmap& p, int x, int y) {
  int sum[3] = {0, 0, 0}, n = 0;
  for (int yy = 2 * y; yy < std::min(2 * y + 2, p.Height()); ++yy)
    for (int xx = 2 * x; xx < std::min(2 * x + 2, p.Width()); ++xx, ++n) {
      if (p.Pixel(xx, yy) == clRed) return clRed;
      for (int c = 0; c < 3; ++c) sum[c] += int(p.Pixel(xx, yy) >> (8 * c)) & 0xFF;
    }
  const auto mean = [&](int c) { return std::uint8_t((sum[c] + n / 2) / n); };
  return RGB(mean(0), mean(1), mean(2));
}

TEST(Pyramid, WidePicturesFollowTheBlockRuleEverywhere) {
  // Wide enough for blocks done eight at a time and a rest; line pixels at
  // every place in a block and in each row, and pixels one byte off the line
  // colour, which must not count.
  for (const int w : {16, 33, 70}) {
    TBitmap p = AllDifferent(w, 7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < w; ++x) {
        if ((x * 5 + y * 3) % 11 == 0) p.SetPixel(x, y, clRed);
        if ((x * 7 + y) % 13 == 0) p.SetPixel(x, y, RGB(255, 1, 0));
        if ((x + y * 5) % 17 == 0) p.SetPixel(x, y, RGB(255, 0, 1));
      }
    TBitmap half;
    HalvePicture(p, half);
    ASSERT_EQ(half.Width(), (w + 1) / 2);
    ASSERT_EQ(half.Height(), 4);
    for (int y = 0; y < half.Height(); ++y)
      for (int x = 0; x < half.Width(); ++x)
        ASSERT_EQ(half.Pixel(x, y), Block(p, x, y))
            << "block " << x << "," << y << " of width " << w;
  }
}

TEST(Pyramid, LevelsHalveDownToOnePixel) {
  const TBitmap picture = AllDifferent(5, 3);
  TPyramid levels;
  const int sizes[][2] = {{3, 2}, {2, 1}, {1, 1}, {1, 1}};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(levels.Level(picture, k).Width(), sizes[k - 1][0]) << k;
    EXPECT_EQ(levels.Level(picture, k).Height(), sizes[k - 1][1]) << k;
  }
  TBitmap once;
  HalvePicture(picture, once);
  EXPECT_EQ(levels.Level(picture, 1), once);
  // Kept until cleared, then made from the picture given.
  const TBitmap other = Uniform(5, 3, clRed);
  EXPECT_EQ(levels.Level(other, 1), once);
  levels.Clear();
  EXPECT_EQ(levels.Level(other, 1), Uniform(3, 2, clRed));
}

TEST(ZoomSteps, EveryPowerOfTwoFrom1Over32To32InOrder) {
  TZoomView view;
  view.SetBox(400, 300);
  view.ShowNew(100, 100);
  for (int i = 0; i < 40; ++i) view.Zoom(-1);
  EXPECT_EQ(view.Scale(), 1.0 / 32) << "the smallest step";
  std::vector<double> seen{view.Scale()};
  for (int i = 0; i < 40; ++i) {
    view.Zoom(1);
    if (view.Scale() != seen.back()) seen.push_back(view.Scale());
  }
  EXPECT_EQ(seen.back(), 32);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  for (int e = -5; e <= 5; ++e)
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::ldexp(1.0, e)), seen.end()) << "2^" << e;
  for (std::size_t i = seen.size() - 1; i-- > 0;) {
    view.Zoom(-1);
    EXPECT_EQ(view.Scale(), seen[i]) << "down again, step " << i;
  }
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i] / seen[i - 1], 1.5 + 1e-12);
}

TEST(ZoomSteps, FromAFitTheNextStepIsTheNeighbouringOne) {
  TZoomView view;
  view.SetBox(300, 300);
  view.ShowNew(1000, 1000);
  view.Fit();
  ASSERT_DOUBLE_EQ(view.Scale(), 0.3);
  EXPECT_TRUE(view.Fitting());
  view.Zoom(1);
  EXPECT_EQ(view.Scale(), 3.0 / 8);
  EXPECT_FALSE(view.Fitting());
  view.Fit();
  view.Zoom(-1);
  EXPECT_EQ(view.Scale(), 1.0 / 4);
  // A fit that lands on a step exactly steps away from it, not to it.
  view.SetBox(500, 500);
  view.Fit();
  ASSERT_EQ(view.Scale(), 0.5);
  view.Zoom(1);
  EXPECT_EQ(view.Scale(), 0.75);
}

// Sizes whose fitting scale, multiplied back, comes out an ulp past the box:
// the first column or row must still be in it.
TEST(ZoomSteps, AFitKeepsTheFirstColumnAndRowInTheBox) {
  struct Case {
    int boxW, boxH, pictureW, pictureH;
  };
  for (const Case& c : {Case{466, 309, 1815, 1024}, Case{309, 466, 1024, 1815}}) {
    TZoomView view;
    view.SetBox(c.boxW, c.boxH);
    view.ShowNew(c.pictureW, c.pictureH);
    view.Fit();
    EXPECT_GE(view.OriginX(), 0) << c.boxW << " x " << c.boxH;
    EXPECT_GE(view.OriginY(), 0) << c.boxW << " x " << c.boxH;
  }
}

}  // namespace

int main(int argc, char** argv) { return WindowTestMain(argc, argv); }
