#pragma once

#include <QImage>
#include <cmath>

#include "charts/chart_series.h"
#include "devices/sample_record.h"
#include "platform/date_time.h"

namespace scopera {

class TKVRDevice;

// What one chart window knows: its device, its series, the shown time window and the state the
// drawing pass and the mouse share. The window and its interactions work on it; DrawChart
// paints it into Bitmap.
struct TMonitorModel {
  explicit TMonitorModel(TKVRDevice* device) : Device(device) {}

  TKVRDevice* Device;  // cleared when the window closes
  TSeriesArray Series;

  TDateTime WindowStart = 0;
  TDateTime WindowEnd = 0;
  TDateTime WindowSpan = 1.0 / 1440;  // one minute
  int LabelAreaWidth = 150;           // right of the plot: the markers and their texts
  int TopMargin = 40;                 // above the plot: dates and times of the ticks
  int BottomMargin = 20;
  // Written by each drawing pass, read by the mouse.
  int PlotWidth = 0;
  int PlotHeight = 0;
  TKVRRCArray ChartSamples;
  int FirstFoundRecord = -1;  // logical index of ChartSamples[0] in the sample file
  bool Drawing = false;

  // The selection: pixel columns while the mouse drags, times once it is done.
  int SelAnchorX = -1;
  int SelCursorX = -1;
  TDateTime SelStart = 0;
  TDateTime SelEnd = 0;
  bool SelectionValid = false;

  bool ForceLinearity = false;  // traces join across a new run
  QImage Bitmap;

  static constexpr double kFarAway = 1e9;

  // x of a time offset from the start of the window; cut towards zero.
  int TimeToX(TDateTime offset) const {
    const TDateTime span = WindowEnd - WindowStart;
    if (span <= 0) return 0;
    // A damaged time (not a number, centuries away) lands far outside the bitmap instead of
    // overflowing.
    const double x = std::trunc(PlotWidth * offset / span);
    if (!(x > -kFarAway)) return -int(kFarAway);
    return x < kFarAway ? int(x) : int(kFarAway);
  }
  int XOf(TDateTime time) const { return TimeToX(time - WindowStart); }
  // y of a value in tenths on the fixed scale -25.0 ... +100.0.
  int ValueToY(int tenths) const {
    const double k = PlotHeight / 125.0;
    return Base() - int(std::trunc(tenths / 10.0 * k));
  }
  int Base() const { return int(std::trunc(PlotHeight * 0.8)) + TopMargin; }
  // The time span of `pixels` columns of the plot.
  TDateTime XToTime(int pixels) const {
    return PlotWidth > 0 ? (WindowEnd - WindowStart) * pixels / PlotWidth : 0;
  }
};

}  // namespace scopera
