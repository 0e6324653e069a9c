#pragma once

#include <QPoint>
#include <Qt>
#include <functional>

namespace scopera {

struct TMonitorModel;
class TChartImage;
class TTimeBar;

// Choosing a time range with the mouse and zooming to it ("Zaznaczenie"). The left button drags
// the two markers across the plot; its release turns their pixel columns into times once and
// paints the selection, which then stays with its times however the window moves; a move with
// the right button held drops it.
class TSelectionZoom {
 public:
  TSelectionZoom(TMonitorModel& model, TChartImage& image, TTimeBar& timeBar);

  void Press(Qt::MouseButton button, const QPoint& pos);
  void Move(Qt::MouseButtons buttons, const QPoint& pos);
  void Release();

  // "Zaznaczenie" is offered for a selection longer than four seconds.
  bool ZoomEnabled() const;
  void Zoom();

  std::function<void(int flags)> Draw;

 private:
  bool InPlot(const QPoint& pos) const;
  void PlaceMarkers();

  TMonitorModel& model_;
  TChartImage& image_;
  TTimeBar& timeBar_;
};

}  // namespace scopera
