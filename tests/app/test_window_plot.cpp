// The vote space as a plot: a fitted grid fills its panel whatever its
// shape, its axes are told at round values, and each axis zooms on its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <cmath>

#include "WindowHarness.hpp"
#include "app/FoundLines.hpp"
#include "app/VoteSpace.hpp"
#include "lines/Hough.hpp"

namespace {

// One row for each angle step and `columns` columns, all one grey.
TBitmap Grey(int columns) { return Uniform(columns, kAngleSteps, RGB(200, 200, 200)); }

class Plot : public testing::Test {
protected:
  // Waiting for the exposed window lets the panel take its size before the tests read the cell
  // area and the view.
  void Show(int columns, int lowest, QSize size = {520, 420}) {
    space_.SetPicture(Grey(columns), lowest, {});
    space_.resize(size);
    space_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&space_));
  }
  TVoteSpace space_;
};

TEST_F(Plot, AFittedVoteSpaceFillsItsPanelWhateverItsWidth) {
  struct Case {
    int columns, lowest;
    QSize size;
  };
  // lowest is -(columns / 2), which centres the distances on 0: 10005 gives -5002 and 41 gives
  // -20. The grids range from far wider than the panel to fewer columns than pixels, in wide and
  // tall panels.
  const Case cases[] = {{10005, -5002, {520, 420}},
                        {1000, -500, {520, 420}},
                        {1000, -500, {900, 300}},
                        {41, -20, {400, 600}}};
  for (const Case& c : cases) {
    Show(c.columns, c.lowest, c.size);
    const QRect area = space_.CellArea();
    const TPlotView& v = space_.View();
    SCOPED_TRACE(testing::Message()
                 << c.columns << " columns in " << area.width() << " x " << area.height());
    EXPECT_EQ(v.OriginX(), 0);
    EXPECT_EQ(v.OriginY(), 0);
    // Fitted means the grid's width and height times their scales equal the cell area exactly,
    // with no margin and the origin at 0.
    EXPECT_DOUBLE_EQ(v.ScaleX() * c.columns, area.width());
    EXPECT_DOUBLE_EQ(v.ScaleY() * kAngleSteps, area.height());
    // Its corners are the grid's corner cells.
    const QPointF quarter(v.ScaleX() / 4, v.ScaleY() / 4);
    // The probes sit a quarter of a cell inside each corner so that they don't fall on a cell
    // border. The top left reads as the lowest distance at angle row 0, and the bottom right as
    // the highest distance at the last row.
    EXPECT_EQ(space_.CellAt(QPointF(area.topLeft()) + quarter), QPoint(c.lowest, 0));
    EXPECT_EQ(
        space_.CellAt(QPointF(area.left() + area.width(), area.top() + area.height()) - quarter),
        QPoint(c.lowest + c.columns - 1, kAngleSteps - 1));
  }
}

TEST_F(Plot, TheFittedAxesAreToldEvery30DegreesAndAtRoundDistances) {
  for (const int columns : {10005, 1000, 2501}) {
    // 2501 columns give lowest -1250, so the distances run from -1250 to 1250.
    const int lowest = -(columns / 2);
    Show(columns, lowest);
    SCOPED_TRACE(testing::Message() << columns << " columns");
    QStringList degrees;
    for (const TVoteSpace::TTick& t : space_.DegreeTicks()) degrees << t.text;
    EXPECT_EQ(degrees, (QStringList{"0°", "30°", "60°", "90°", "120°", "150°"}));
    const std::vector<TVoteSpace::TTick> across = space_.DistanceTicks();
    ASSERT_GE(across.size(), 3u);
    // The step between ticks is read from the first two labels, which is why at least three ticks
    // are asserted.
    const int step = across[1].text.toInt() - across[0].text.toInt();
    // One, two or five times a power of ten, each tick a whole multiple.
    int unit = 1;
    while (unit * 10 <= step) unit *= 10;
    // unit is the largest power of ten not above step: for step 200, unit rises 1 → 10 → 100, and
    // 200 is 2 × 100.
    EXPECT_TRUE(step == unit || step == 2 * unit || step == 5 * unit) << step;
    for (const TVoteSpace::TTick& t : across) {
      EXPECT_EQ(t.text.toInt() % step, 0) << t.text.toStdString();
      // Each label must sit over its own distance, as read back through CellAt at the area's
      // vertical centre.
      EXPECT_EQ(space_.CellAt(QPointF(t.at, space_.CellArea().center().y()))->x(), t.text.toInt());
    }
    EXPECT_TRUE(
        std::any_of(across.begin(), across.end(), [](const auto& t) { return t.text == "0"; }));
  }
}

// Ctrl+Left and Ctrl+Right zoom the distance axis, Ctrl+Up and Ctrl+Down the angle axis, and each
// leaves the other axis's scale as it was.
TEST_F(Plot, TheKeysZoomOneAxisAndSquareCellsGiveOneAspect) {
  Show(10005, -5002);
  const double sx = space_.View().ScaleX(), sy = space_.View().ScaleY();
  QTest::keyClick(&space_, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(space_.View().ScaleX(), SteppedZoom(sx, 1));
  EXPECT_EQ(space_.View().ScaleY(), sy);
  QTest::keyClick(&space_, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(space_.View().ScaleY(), SteppedZoom(sy, 1));
  QTest::keyClick(&space_, Qt::Key_Up, Qt::ControlModifier);
  QTest::keyClick(&space_, Qt::Key_Left, Qt::ControlModifier);
  // Right then Left is one stepped zoom in and one out on the distance axis.
  EXPECT_EQ(space_.View().ScaleX(), SteppedZoom(SteppedZoom(sx, 1), -1));
  // Ctrl+Shift+wheel zooms the distances only, Ctrl+Alt+wheel the degrees.
  const QPointF at = QRectF(space_.CellArea()).center();
  // One notch of 120 on the vertical wheel delta, at the cell area's centre.
  const auto wheel = [&](Qt::KeyboardModifiers mods) {
    QWheelEvent e(at, space_.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&space_, &e);
  };
  const double x0 = space_.View().ScaleX(), y0 = space_.View().ScaleY();
  wheel(Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(space_.View().ScaleX(), SteppedZoom(x0, 1));
  EXPECT_EQ(space_.View().ScaleY(), y0);
  wheel(Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(space_.View().ScaleY(), SteppedZoom(y0, 1));
  wheel(Qt::ControlModifier);
  // Plain Ctrl+wheel zooms the distance axis as well; the angle axis isn't checked here.
  EXPECT_EQ(space_.View().ScaleX(), SteppedZoom(SteppedZoom(x0, 1), 1));
  // Square cells set the angle scale equal to the distance scale.
  space_.SquareCells();
  EXPECT_EQ(space_.View().ScaleY(), space_.View().ScaleX());
}

TEST(FoundLinesPlace, BesideTheOwnerWhereTheScreenHasRoom) {
  const QRect screen(0, 0, 1920, 1080);
  const QSize size(560, 700);
  struct Case {
    const char* what;
    QRect owner;
    QPoint at;
  };
  const Case cases[] = {
      {"room on the right", {100, 100, 500, 400}, {608, 100}},
      {"room only on the left", {1300, 100, 500, 400}, {732, 100}},
      {"room on neither side, more on the right", {200, 50, 1500, 900}, {1360, 50}},
      {"room on neither side, more on the left", {300, 50, 1500, 900}, {0, 50}},
      {"low on the screen", {100, 900, 500, 100}, {608, 380}},
  };
  // The screen is 1920 × 1080 and the window 560 × 700. On the right it goes 8 pixels past the
  // owner (100 + 500 + 8 = 608); on the left it ends 8 short (1300 − 8 − 560 = 732). With room on
  // neither side it goes against the screen edge on the roomier side (1920 − 560 = 1360, or 0),
  // and low on the screen it is lifted to 1080 − 700 = 380.
  for (const Case& c : cases) EXPECT_EQ(BesideOwner(c.owner, size, screen), c.at) << c.what;
}

TEST(FoundLinesPlace, TheSquareCellsButtonAndKeyAreInTheWindow) {
  QWidget owner;
  TFoundLinesWindow lines(&owner);
  auto* button = lines.findChild<QPushButton*>("SquareCells");
  ASSERT_NE(button, nullptr);
  auto* key = lines.findChild<QAction*>("SquareCellsAction");
  ASSERT_NE(key, nullptr);
  // Ctrl+Shift+A is the square-cells key, and the action lives in the found-lines window itself.
  EXPECT_EQ(key->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
}

TEST(FoundLinesPlace, TheReadOutCountsOneVoteAndManyVotes) {
  QWidget owner;
  TFoundLinesWindow lines(&owner);
  TFoundLines found;
  // The result is for a 30 × 10 picture, with the votes sized to that picture's whole reach.
  found.result = {1, 30, 10, {}};
  found.distances = TDistances::All;
  found.reach = WholePictureReach(30, 10);
  found.votes.Resize(kAngleSteps, found.reach.Bins);
  // Angle row 100: 1 vote in column 3 and 2 in column 4, while column 5 stays at 0.
  found.votes.Set(100, 3, 1);
  found.votes.Set(100, 4, 2);
  lines.ShowFound(&found);
  lines.Open();
  auto* space = lines.findChild<TVoteSpace*>("VoteSpace");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&lines));
  const auto hover = [&](int column) {
    // The column is turned into a distance by adding the reach's lowest distance before the cell
    // centre is looked up.
    const QPointF at = space->CellCentre(100, found.reach.Lowest + column);
    QMouseEvent move(QEvent::MouseMove, at, space->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(space, &move);
    return lines.findChild<QLabel*>("Cell")->text();
  };
  EXPECT_TRUE(hover(3).endsWith(": 1 vote")) << hover(3).toStdString();
  EXPECT_TRUE(hover(4).endsWith(": 2 votes")) << hover(4).toStdString();
  // Only a count of exactly 1 reads in the singular; 0 takes the plural.
  EXPECT_TRUE(hover(5).endsWith(": 0 votes")) << hover(5).toStdString();
}

}  // namespace

int main(int argc, char** argv) { return WindowTestMain(argc, argv); }
