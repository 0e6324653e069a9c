#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

namespace scopera {

struct TMonitorModel;

// The chart's picture ("IMG"): shows the bitmap the drawing passes paint, one bitmap pixel per
// pixel of the window's coordinates, with a cross cursor, and the two selection markers over it.
// On a screen scaled above 100 % it shows the chart the pass drew at the screen's resolution.
// It passes the mouse and the keys on and says when its size changed; what they mean is decided
// elsewhere.
class TChartImage : public QWidget {
  Q_OBJECT

 public:
  // A selection marker ("SelShapeStart", "SelShapeStop"): an outline drawn with an exclusive-or
  // pen and no fill.
  struct TMarker {
    QRect Rect;
    bool Visible = false;
    QColor Color;
  };

  TChartImage(const TMonitorModel& model, QWidget* parent = nullptr);

  TMarker SelShapeStart;
  TMarker SelShapeStop;
  void ShowMarkers(bool visible);

  // The chart as shown on a screen of `ratio` device pixels per pixel: the pass's chart at
  // that resolution when it was drawn for it (its device pixel ratio set, so it is placed at
  // the window's size), else the bitmap. Without the selection markers.
  const QImage& Shown(qreal ratio) const;

 signals:
  void MousePressed(QMouseEvent* event);
  void MouseMoved(QMouseEvent* event);
  void MouseReleased(QMouseEvent* event);
  void WheelTurned(QWheelEvent* event);
  // A key the receiver does not accept goes on to the window.
  void KeyPressed(QKeyEvent* event);
  void Resized();
  // The window now lies on a screen of another scale: the chart wants a pass for it.
  void RatioChanged();
  void MenuAsked(const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  const TMonitorModel& model_;
  qreal askedRatio_ = 0;  // the ratio a pass was last asked for, once per change
};

}  // namespace scopera
