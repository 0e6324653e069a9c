#pragma once

#include <functional>

#include "link/change_flags.h"

namespace scopera {

struct TMonitorModel;
class TAlarmTree;
class TSeriesTree;
class TTimeBar;

// The chart following its device: at every stored sample, while the time bar is at its maximum,
// the alarm tree, the node texts and a window ending now.
class TLiveView {
 public:
  TLiveView(TMonitorModel& model, TTimeBar& timeBar, TAlarmTree& alarms, TSeriesTree& series);

  // A report of the device; only a completed poll pass or a time-out in the live view does
  // anything.
  void UpdateFromDevice(TChangeFlags flags);

  std::function<void(int flags)> Draw;

 private:
  TMonitorModel& model_;
  TTimeBar& timeBar_;
  TAlarmTree& alarms_;
  TSeriesTree& series_;
};

}  // namespace scopera
