#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

namespace scopera {

// The chart's picture ("IMG"): shows the bitmap the drawing passes paint, one bitmap pixel per
// pixel of the window's coordinates, with a cross cursor, and the two selection markers over it.
// It passes the mouse on and says when its size changed; what they mean is decided elsewhere.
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

  TChartImage(const QImage& bitmap, QWidget* parent = nullptr);

  TMarker SelShapeStart;
  TMarker SelShapeStop;
  void ShowMarkers(bool visible);

 signals:
  void MousePressed(QMouseEvent* event);
  void MouseMoved(QMouseEvent* event);
  void MouseReleased(QMouseEvent* event);
  void Resized();
  void MenuAsked(const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  const QImage& bitmap_;
};

}  // namespace scopera
