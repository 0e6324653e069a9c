#include "chart_image.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

namespace scopera {

TChartImage::TChartImage(const QImage& bitmap, QWidget* parent) : QWidget(parent), bitmap_(bitmap) {
  setObjectName("IMG");
  setCursor(Qt::CrossCursor);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(1, 1);
  SelShapeStart.Color = QColor(0, 128, 0);   // green
  SelShapeStop.Color = QColor(0, 128, 128);  // teal
}

void TChartImage::ShowMarkers(bool visible) {
  SelShapeStart.Visible = visible;
  SelShapeStop.Visible = visible;
  update();
}

void TChartImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  // A screen scaled above 100 % shows the bitmap enlarged: the chart's pixel rules are those
  // of its bitmap.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QPoint(0, 0), bitmap_);
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.setBrush(Qt::NoBrush);
  for (const TMarker* marker : {&SelShapeStart, &SelShapeStop}) {
    if (!marker->Visible) continue;
    painter.setPen(QPen(marker->Color, 1));
    painter.drawRect(marker->Rect.adjusted(0, 0, -1, -1));
  }
}

void TChartImage::mousePressEvent(QMouseEvent* event) {
  emit MousePressed(event);
}
void TChartImage::mouseMoveEvent(QMouseEvent* event) {
  emit MouseMoved(event);
}
void TChartImage::mouseReleaseEvent(QMouseEvent* event) {
  emit MouseReleased(event);
}
void TChartImage::resizeEvent(QResizeEvent*) {
  emit Resized();
}
void TChartImage::contextMenuEvent(QContextMenuEvent* event) {
  emit MenuAsked(event->globalPos());
}

}  // namespace scopera
