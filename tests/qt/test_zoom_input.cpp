// The wheel and the left button on a bare widget, through the events Qt
// delivers: what moves the view, what is a click, and what the widget still
// gets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <memory>
#include <vector>

#include "qt/ZoomInput.hpp"
#include "view/ZoomView.hpp"

namespace {

// A widget that records the mouse events that reach it, and where the view
// was when each move did.
class Watched : public QWidget {
public:
  // Event types in the order they arrived.
  std::vector<QEvent::Type> got;
  std::vector<double> originAtMove;
  // mouseMoveEvent reads through this, so it must be set before any move arrives; Make sets it.
  const TZoomView* view = nullptr;

protected:
  void mousePressEvent(QMouseEvent*) override { got.push_back(QEvent::MouseButtonPress); }
  void mouseReleaseEvent(QMouseEvent*) override { got.push_back(QEvent::MouseButtonRelease); }
  void mouseMoveEvent(QMouseEvent*) override {
    got.push_back(QEvent::MouseMove);
    originAtMove.push_back(view->OriginX());
  }
};

class ZoomInput : public testing::Test {
protected:
  // The callback returns `boxOrigin`, the widget point where the box starts: with (20, 10), widget
  // point (120, 110) is box point (100, 100).
  void Make(TZoomInput::TLeftButton left, QPointF boxOrigin = {}) {
    view_.SetBox(200, 200);
    view_.ShowNew(1000, 1000);
    widget_.view = &view_;
    // Each call replaces the previous input and connects to the new one; the counters and lists
    // are not reset here, so tests clear them.
    input_ = std::make_unique<TZoomInput>(widget_, view_, left, [boxOrigin] { return boxOrigin; });
    QObject::connect(input_.get(), &TZoomInput::ViewChanged, [this] { ++changes_; });
    QObject::connect(input_.get(), &TZoomInput::Clicked,
                     [this](QPointF at) { clicks_.push_back(at); });
    QObject::connect(input_.get(), &TZoomInput::Wheeled,
                     [this](QPointF at) { wheeled_.push_back(at); });
  }
  void Mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    // sendEvent delivers at once, so the view and widget can be checked right after each call.
    QMouseEvent e(type, at, widget_.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget_, &e);
  }
  // Presses `button` at `from`, moves to `to` in four steps and lets go there.
  void Drag(QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton) {
    Mouse(QEvent::MouseButtonPress, from, button, button);
    for (int i = 1; i <= 4; ++i) {
      // Moves name no changing button but report `button` as held, as Qt does; from (100, 100) to
      // (60, 100) the steps land at x 90, 80, 70 and 60.
      Mouse(QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, button);
    }
    // Sampled before the release, which gives the widget its own cursor back.
    cursorHeld_ = widget_.cursor().shape();
    Mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
  }

  Watched widget_;
  TZoomView view_;
  std::unique_ptr<TZoomInput> input_;
  int changes_ = 0;
  std::vector<QPointF> clicks_, wheeled_;
  Qt::CursorShape cursorHeld_ = Qt::ArrowCursor;  // before the release
};

TEST_F(ZoomInput, TheLeftButtonDragsFromThePressOrClicksWhereItWasLetGo) {
  // The cases straddle this distance: 1 - d stays under it and clicks, -d reaches it and drags;
  // with d = 10 that is -9 against -10.
  const int d = QApplication::startDragDistance();
  using enum TZoomInput::TLeftButton;
  struct Case {
    TZoomInput::TLeftButton left;
    double dx;     // the pointer's way sideways between press and release
    bool dragged;  // the view moved by dx; otherwise not at all
    bool clicked;
  };
  // With Drags even no movement counts as a drag: the view stays at 0, the cursor is the closed
  // hand and there is no click.
  const Case cases[] = {
      {Drags, 0, true, false},
      {Drags, -3, true, false},
      {Drags, -40, true, false},
      {DragsOrClicks, 0, false, true},
      {DragsOrClicks, 1.0 - d, false, true},
      {DragsOrClicks, -double(d), true, false},
      {DragsOrClicks, -40, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.left == Drags ? "drags" : "drags or clicks") << ", " << c.dx << " pixels");
    Make(c.left);
    clicks_.clear();
    widget_.got.clear();
    Drag({100, 100}, {100 + c.dx, 100});
    // The view follows the pointer, so a drag of -40 leaves OriginX at -40.
    EXPECT_EQ(view_.OriginX(), c.dragged ? c.dx : 0);
    EXPECT_EQ(view_.OriginY(), 0);
    ASSERT_EQ(clicks_.size(), c.clicked ? 1u : 0u);
    if (c.clicked) {
      EXPECT_EQ(clicks_[0], QPointF(100 + c.dx, 100));
    }
    EXPECT_EQ(cursorHeld_, c.dragged ? Qt::ClosedHandCursor : Qt::ArrowCursor);
    EXPECT_EQ(widget_.cursor().shape(), Qt::ArrowCursor) << "the cursor is the widget's again";
    // The moves reach the widget after the view has followed them; the
    // left button's press and release are the input's alone.
    EXPECT_EQ(widget_.got, std::vector<QEvent::Type>(4, QEvent::MouseMove));
    ASSERT_EQ(widget_.originAtMove.size(), 4u);
    if (c.dragged) {
      // The last move already sees the full offset, showing the view moved before the event went
      // on to the widget.
      EXPECT_EQ(widget_.originAtMove.back(), c.dx);
    }
    widget_.originAtMove.clear();
  }
}

TEST_F(ZoomInput, OtherButtonsAreTheWidgetsOwnAndMoveNothing) {
  Make(TZoomInput::TLeftButton::DragsOrClicks);
  // Make runs once here, so changes_ staying 0 covers both buttons.
  for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    widget_.got.clear();
    Drag({100, 100}, {40, 100}, button);
    EXPECT_EQ(view_.OriginX(), 0);
    EXPECT_TRUE(clicks_.empty());
    EXPECT_EQ(changes_, 0);
    EXPECT_EQ(widget_.got.front(), QEvent::MouseButtonPress);
    EXPECT_EQ(widget_.got.back(), QEvent::MouseButtonRelease);
  }
}

TEST_F(ZoomInput, TheWheelScrollsOrZoomsAroundThePointersBoxPoint) {
  struct Case {
    Qt::KeyboardModifiers mods;
    int notches;
    double scale, originX, originY;
  };
  // Per case: a plain notch down scrolls Y by -step, Shift scrolls X instead, and Ctrl zooms
  // around box point (100, 100), so one notch gives scale 1.5 and origin 100 - 150 = -50.
  const double step = TZoomInput::kWheelPixels;
  // The pointer at widget point (120, 110) is box point (100, 100).
  const Case cases[] = {
      {Qt::NoModifier, -1, 1, 0, -step},
      {Qt::ShiftModifier, -2, 1, -2 * step, 0},
      {Qt::ControlModifier, 1, 1.5, 100 - 100 * 1.5, 100 - 100 * 1.5},
      {Qt::ControlModifier, 2, 2, -100, -100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "modifiers " << int(c.mods) << ", " << c.notches << " notches");
    Make(TZoomInput::TLeftButton::Drags, QPointF(20, 10));
    changes_ = 0;
    wheeled_.clear();
    const QPointF at(120, 110);
    // Each notch is an angle delta of 120; the pixel delta is left empty.
    QWheelEvent e(at, widget_.mapToGlobal(at), QPoint(), QPoint(0, 120 * c.notches), Qt::NoButton,
                  c.mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget_, &e);
    EXPECT_TRUE(e.isAccepted());
    EXPECT_EQ(view_.Scale(), c.scale);
    EXPECT_EQ(view_.OriginX(), c.originX);
    EXPECT_EQ(view_.OriginY(), c.originY);
    EXPECT_EQ(changes_, 1);
    // Wheeled reports the widget point, not the box point.
    EXPECT_EQ(wheeled_, std::vector<QPointF>{at});
  }
}

TEST_F(ZoomInput, HalfNotchesOfCtrlWheelAddUpToAZoomStep) {
  Make(TZoomInput::TLeftButton::Drags);
  for (const double want : {1.0, 1.5, 1.5, 2.0}) {
    // 60 is half a notch: the first leaves the scale at 1, the second reaches 1.5, and the fourth
    // reaches 2.
    QWheelEvent e(QPointF(0, 0), widget_.mapToGlobal(QPointF(0, 0)), QPoint(), QPoint(0, 60),
                  Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget_, &e);
    EXPECT_EQ(view_.Scale(), want);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Without a platform chosen, tests run offscreen and need no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The application must exist before the fixtures create any widget.
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
