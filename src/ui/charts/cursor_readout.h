#pragma once

class QLabel;

namespace scopera {

struct TMonitorModel;

// The time under the mouse, in status panel 3, while the mouse is over the plot's columns.
class TCursorReadout {
 public:
  TCursorReadout(const TMonitorModel& model, QLabel& panel) : model_(model), panel_(panel) {}

  void Move(int x);

 private:
  const TMonitorModel& model_;
  QLabel& panel_;
};

}  // namespace scopera
