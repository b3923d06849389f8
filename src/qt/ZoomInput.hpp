#pragma once
// How the user moves and zooms a picture's view in a widget: the wheel,
// dragging with the left button and the zoom keys, the same for every view.
#include <functional>
#include <optional>
#include <vector>

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointF>

#include "view/ZoomView.hpp"

class QWheelEvent;
class QWidget;

// The wheel for any view: Ctrl zooms around boxPoint by whole notches (the
// eighths of a degree short of one are kept in pendingZoom), with Shift only
// across and with Alt only down where the view has two scales; Shift
// scrolls sideways, and the plain wheel scrolls as it turns.
void WheelView(TMovableView& view, const QWheelEvent& event, QPointF boxPoint, int& pendingZoom);

// Watches a widget's wheel and left button and moves its view by them: the
// wheel as WheelView does around the pointer, and a drag pans the picture
// with the pointer. The widget draws the view and repaints on ViewChanged;
// the other events, and the pointer's moves after the view has followed
// them, are still its own.
class TZoomInput : public QObject {
  Q_OBJECT
public:
  // Box pixels a wheel notch scrolls.
  static constexpr int kWheelPixels = 48;

  enum class TLeftButton {
    Drags,          // a press starts a drag at once
    DragsOrClicks,  // a press let go before the pointer has moved the drag distance is a click
  };
  // `widget` and `view` must outlive the input. boxOrigin gives the widget
  // point of the view box's top-left corner; nothing: the widget's own.
  TZoomInput(QWidget& widget, TMovableView& view, TLeftButton left,
             std::function<QPointF()> boxOrigin = {});

  // What the zoom keys do (ZoomKeys).
  void Fit();
  void Actual();
  void ZoomBy(int steps);

signals:
  void ViewChanged();
  // The wheel turned at a widget point; after the view has followed it.
  void Wheeled(QPointF at);
  // DragsOrClicks: the left button went up at a widget point without a drag.
  void Clicked(QPointF at);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Changed();

  QWidget& widget_;
  TMovableView& view_;
  TLeftButton left_;
  std::function<QPointF()> boxOrigin_;
  int wheelZoom_ = 0;                 // Ctrl+wheel eighths of a degree not yet a whole step
  std::optional<QPointF> pressedAt_;  // the left button is down
  bool dragging_ = false;
  QPointF dragFrom_;
};

// The zoom keys of every view, in the order the main window's menu lists
// them: its action's name and text there, its keys, and what it does. Made
// when asked for, as the platform's keys are known only once the
// application runs.
struct TZoomKey {
  const char* name;
  const char* text;
  QList<QKeySequence> keys;
  void (*zoom)(TZoomInput& input);
};
std::vector<TZoomKey> ZoomKeys();
