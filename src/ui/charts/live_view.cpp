#include "live_view.h"

#include "charts/alarm_tree.h"
#include "charts/chart_model.h"
#include "charts/chart_painter.h"
#include "charts/series_tree.h"
#include "charts/time_bar.h"
#include "devices/device.h"

namespace scopera {

TLiveView::TLiveView(TMonitorModel& model, TTimeBar& timeBar, TAlarmTree& alarms,
                     TSeriesTree& series)
    : model_(model), timeBar_(timeBar), alarms_(alarms), series_(series) {}

void TLiveView::UpdateFromDevice(TChangeFlags flags) {
  // A device that does not answer completes no pass; its time-outs keep the live window moving,
  // so that it never stands still looking current.
  if (!(flags & (dcPassDone | dcNoAnswer)) || !model_.Device) return;
  // The bar's maximum grows with the time, live or not: a step back from the live view is
  // always a quarter of the window before now.
  timeBar_.Update();
  if (!timeBar_.IsLive()) return;
  const TKVRDevice& device = *model_.Device;
  alarms_.ShowAlarms(device.Sample.AlarmWord);
  series_.UpdateTexts(device);
  model_.WindowEnd = Now();
  model_.WindowStart = model_.WindowEnd - model_.WindowSpan;
  if (timeBar_.ShowRange) timeBar_.ShowRange(timeBar_.RangeText());
  if (Draw) Draw(kDrawLive);
}

}  // namespace scopera
