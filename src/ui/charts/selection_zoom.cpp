#include "selection_zoom.h"

#include <algorithm>
#include <cmath>

#include "charts/chart_image.h"
#include "charts/chart_model.h"
#include "charts/chart_painter.h"
#include "charts/time_bar.h"

namespace scopera {

namespace {
constexpr int kMarkerWidth = 2;
constexpr double kShortestZoomMs = 4000;
}  // namespace

TSelectionZoom::TSelectionZoom(TMonitorModel& model, TChartImage& image, TTimeBar& timeBar)
    : model_(model), image_(image), timeBar_(timeBar) {}

bool TSelectionZoom::InPlot(const QPoint& pos) const {
  return model_.TopMargin < pos.y() && pos.y() - model_.TopMargin < model_.PlotHeight &&
         pos.x() < model_.PlotWidth;
}

void TSelectionZoom::PlaceMarkers() {
  const int start = std::min(model_.SelAnchorX, model_.SelCursorX);
  const int stop = std::max(model_.SelAnchorX, model_.SelCursorX);
  image_.SelShapeStart.Rect = QRect(start, model_.TopMargin, kMarkerWidth, model_.PlotHeight);
  image_.SelShapeStop.Rect = QRect(stop, model_.TopMargin, kMarkerWidth, model_.PlotHeight);
  image_.update();
}

void TSelectionZoom::Press(Qt::MouseButton button, const QPoint& pos) {
  if (button != Qt::LeftButton || !InPlot(pos)) return;
  model_.SelAnchorX = model_.SelCursorX = pos.x();
  PlaceMarkers();
  image_.ShowMarkers(true);
}

void TSelectionZoom::Move(Qt::MouseButtons buttons, const QPoint& pos) {
  if (buttons & Qt::RightButton) {
    model_.SelAnchorX = model_.SelCursorX = -1;
    image_.ShowMarkers(false);
    model_.SelectionValid = false;
  }
  if ((buttons & Qt::LeftButton) && InPlot(pos)) {
    model_.SelCursorX = pos.x();
    PlaceMarkers();
  }
}

void TSelectionZoom::Release() {
  if (model_.SelAnchorX < 0 || model_.SelCursorX < 0) return;
  image_.ShowMarkers(false);
  model_.SelStart =
      model_.WindowStart + model_.XToTime(std::min(model_.SelAnchorX, model_.SelCursorX));
  model_.SelEnd =
      model_.WindowStart + model_.XToTime(std::max(model_.SelAnchorX, model_.SelCursorX));
  model_.SelectionValid = true;
  // From here the selection is its times. The columns go: a later release (the right button
  // opening the menu) would turn them into times again in the window of then, a range the
  // operator never chose once the window has moved.
  model_.SelAnchorX = model_.SelCursorX = -1;
  if (Draw) Draw(kDrawFull);
}

// Compared in whole milliseconds: a selection of four seconds made from pixel columns must not
// count as longer through rounding.
bool TSelectionZoom::ZoomEnabled() const {
  return std::round((model_.SelEnd - model_.SelStart) * kMsPerDay) > kShortestZoomMs;
}

void TSelectionZoom::Zoom() {
  timeBar_.Zoom(model_.SelStart, model_.SelEnd);
}

}  // namespace scopera
