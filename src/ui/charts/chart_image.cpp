#include "chart_image.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include "charts/chart_model.h"

namespace scopera {

TChartImage::TChartImage(const TMonitorModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  setObjectName("IMG");
  setCursor(Qt::CrossCursor);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);  // a click or Tab gives it the keys that move time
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

const QImage& TChartImage::Shown(qreal ratio) const {
  const QImage& screen = model_.ScreenBitmap;
  if (ratio > 1 && !screen.isNull() && screen.devicePixelRatio() == ratio &&
      model_.DevicePixelRatio == ratio)
    return screen;
  return model_.Bitmap;
}

void TChartImage::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  if (ratio != model_.DevicePixelRatio && ratio != askedRatio_ && !model_.Bitmap.isNull()) {
    // Drawn for another screen: shown enlarged until the pass for this one.
    askedRatio_ = ratio;
    QTimer::singleShot(0, this, &TChartImage::RatioChanged);
  }
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  const QImage& shown = Shown(ratio);
  // The bitmap enlarged on a scaled screen only stands in until the pass for the screen.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QPoint(0, 0), shown);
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
void TChartImage::wheelEvent(QWheelEvent* event) {
  event->accept();  // the chart's own: it goes no further to the window behind
  emit WheelTurned(event);
}
void TChartImage::keyPressEvent(QKeyEvent* event) {
  event->ignore();  // accepted by whoever takes it; otherwise it goes on to the window
  emit KeyPressed(event);
}
void TChartImage::resizeEvent(QResizeEvent*) {
  emit Resized();
}
void TChartImage::contextMenuEvent(QContextMenuEvent* event) {
  emit MenuAsked(event->globalPos());
}

}  // namespace scopera
