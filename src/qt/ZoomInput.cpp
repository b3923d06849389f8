/*
 * Turns one widget's wheel and left-button events into moves of a TMovableView, and supplies the
 * zoom key table. WheelView does the wheel's arithmetic. TZoomInput filters the widget's events,
 * calls WheelView or Pan, and emits ViewChanged after each change. A press, the moves after it and
 * its release share pressedAt_, dragging_ and dragFrom_, which decide between a drag and a click.
 */
#include "qt/ZoomInput.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

void WheelView(TMovableView& view, const QWheelEvent& event, QPointF boxPoint, int& pendingZoom) {
  const QPoint delta = event.angleDelta();
  const Qt::KeyboardModifiers mods = event.modifiers();
  if (mods & Qt::ControlModifier) {
    // A notch is 120, and finer touchpad deltas add up here. Deltas of 40, 40 and 40 make one step
    // with 0 left over. A delta of -200 gives -1 step, because division truncates toward zero, and
    // keeps -80. A sideways-only turn counts its x.
    pendingZoom += delta.y() != 0 ? delta.y() : delta.x();
    const int steps = pendingZoom / 120;
    pendingZoom -= steps * 120;
    // Shift is tested before Alt, so Ctrl+Shift+Alt zooms across only.
    const TZoomAxes axes = mods & Qt::ShiftModifier ? TZoomAxes::Across
                           : mods & Qt::AltModifier ? TZoomAxes::Down
                                                    : TZoomAxes::Both;
    // steps is often 0 between notches, and both views return at once then.
    view.Zoom(steps, boxPoint.x(), boxPoint.y(), axes);
  } else if (mods & Qt::ShiftModifier) {
    // Some systems turn Shift+wheel into a sideways wheel themselves.
    view.Pan((delta.y() != 0 ? delta.y() : delta.x()) * TZoomInput::kWheelPixels / 120.0, 0);
  } else {
    // A notch of 120 pans 48 box pixels, and a half notch of 60 pans 24.
    view.Pan(delta.x() * TZoomInput::kWheelPixels / 120.0,
             delta.y() * TZoomInput::kWheelPixels / 120.0);
  }
}

TZoomInput::TZoomInput(QWidget& widget, TMovableView& view, TLeftButton left,
                       std::function<QPointF()> boxOrigin)
    : widget_(widget), view_(view), left_(left), boxOrigin_(std::move(boxOrigin)) {
  widget.installEventFilter(this);
}

// Emitted after every handled event, whether or not the view actually moved.
void TZoomInput::Changed() { emit ViewChanged(); }

void TZoomInput::Fit() {
  view_.Fit();
  Changed();
}

void TZoomInput::Actual() {
  view_.Actual();
  Changed();
}

void TZoomInput::ZoomBy(int steps) {
  view_.ZoomAtCentre(steps);
  Changed();
}

// Events it takes are accepted and go no further; the pointer's moves go on
// to the widget once the view has followed them.
bool TZoomInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &widget_) return false;
  switch (event->type()) {
    case QEvent::Wheel: {
      auto* wheel = static_cast<QWheelEvent*>(event);
      // Wheel positions are widget points; subtracting the box origin gives the box point the zoom
      // is anchored on.
      const QPointF origin = boxOrigin_ ? boxOrigin_() : QPointF();
      WheelView(view_, *wheel, wheel->position() - origin, wheelZoom_);
      wheel->accept();
      Changed();
      emit Wheeled(wheel->position());
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() != Qt::LeftButton) return false;
      pressedAt_ = press->position();
      dragFrom_ = press->position();
      // In DragsOrClicks, dragging starts only after the move threshold checked below.
      dragging_ = left_ == TLeftButton::Drags;
      if (dragging_) widget_.setCursor(Qt::ClosedHandCursor);
      return true;
    }
    case QEvent::MouseMove: {
      const QPointF to = static_cast<QMouseEvent*>(event)->position();
      // pressedAt_ is set only while a press taken here lasts. With a drag distance of 10, a move
      // of (6, 5) from the press gives 11 and starts the drag. The first pan then covers that
      // whole (6, 5) from dragFrom_.
      if (pressedAt_ && !dragging_ &&
          (to - *pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        dragging_ = true;
        widget_.setCursor(Qt::ClosedHandCursor);
      }
      if (dragging_) {
        view_.Pan(to.x() - dragFrom_.x(), to.y() - dragFrom_.y());
        dragFrom_ = to;
        Changed();
      }
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto* release = static_cast<QMouseEvent*>(event);
      // A release whose press was not taken here is left to the widget.
      if (release->button() != Qt::LeftButton || !pressedAt_) return false;
      const bool click = !dragging_;
      pressedAt_.reset();
      dragging_ = false;
      widget_.unsetCursor();
      if (click && left_ == TLeftButton::DragsOrClicks) emit Clicked(release->position());
      return true;
    }
    default: return false;
  }
}

std::vector<TZoomKey> ZoomKeys() {
  using Keys = QKeySequence;
  // The table is built anew on each call; ZoomBy zooms around the box's centre.
  return {
      {"ZoomFitAction", "&Fit", {Keys(Qt::CTRL | Qt::Key_0)}, [](TZoomInput& z) { z.Fit(); }},
      {"ZoomActualAction",
       "&100 %",
       {Keys(Qt::CTRL | Qt::Key_1)},
       [](TZoomInput& z) { z.Actual(); }},
      // Ctrl+= as well as Ctrl++, for keyboards where + needs Shift.
      {"ZoomInAction", "Zoom &in",
       Keys::keyBindings(Keys::ZoomIn) << Keys(Qt::CTRL | Qt::Key_Equal),
       [](TZoomInput& z) { z.ZoomBy(1); }},
      {"ZoomOutAction", "Zoom &out", Keys::keyBindings(Keys::ZoomOut),
       [](TZoomInput& z) { z.ZoomBy(-1); }},
  };
}
