#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "platform/date_time.h"

class QScrollBar;
class QWheelEvent;

namespace scopera {

struct TMonitorModel;

// The time bar under the chart ("TimeBar"). Its positions lie a quarter of the shown window
// apart; position 0 is at the oldest record, or where a zoom or a new window length put the
// grid, so that every step moves by a quarter of what is shown. Below its maximum every window
// lies before now; the maximum is the live view, the window ending now: only there do stored
// samples move the window. The range follows every change of the window's length and the
// passing time.
class TTimeBar : public QObject {
  Q_OBJECT

 public:
  TTimeBar(QScrollBar* bar, TMonitorModel& model);

  QScrollBar* Bar() const { return bar_; }
  int Tag() const { return tag_; }  // bar steps per window length
  bool IsLive() const;

  // UpdateTimeBar: the maximum from now and the window's length; a live bar stays live, any
  // other keeps the window it shows.
  void Update();
  // A drag of the bar to `position`: the window follows and is drawn quickly, the range shown
  // as the bar's hint.
  void Scroll(int position);
  // The end of a movement: the hint goes, the chart is drawn whole with its samples.
  void EndOfMovement();
  // "Zaznaczenie": the window becomes [start, end], not live.
  void Zoom(TDateTime start, TDateTime end);
  // "Pokaż na wykresie": the same, from the table.
  void Place(TDateTime start, TDateTime end);
  // A window length from the menu: the live view stays live and ends now; a view scrolled
  // back keeps its middle, within the recorded period.
  void ChangeSpan(TDateTime span);
  // Ctrl + wheel: the window `factor` times as long. Scrolled back the time `at` stays under
  // the cursor; the live view stays live.
  void ZoomAround(TDateTime at, double factor);
  // The wheel over the chart: the bar moves as under the wheel itself.
  void Wheel(const QWheelEvent& event);
  // A key over the chart: the arrows left and right and Page Up/Down a step back or on, Home
  // the oldest record, End the live view. False for any other key.
  bool Key(int key);

  // "start -> end" of the window, each in the default date-time form.
  QString RangeText() const;

  std::function<void(int flags)> Draw;
  std::function<void(const QString& text)> ShowRange;  // status panel 1

 private:
  // The range and position for the shown window, live or not.
  void Fit(bool live);
  void Moved(int position);
  void SetWindowAt(int position);
  // Shows [start, start + span] at once; a window that is not live ends by now at the latest.
  void ShowWindow(TDateTime start, TDateTime span, bool live);
  // Position 0 where the grid through `start` reaches the oldest record.
  void Anchor(TDateTime start);
  void SetRange(int maximum, int position);
  int LivePosition() const;
  TDateTime Step() const;
  TDateTime FirstRecTime() const;
  void ClearHint();

  QScrollBar* bar_;
  TMonitorModel& model_;
  int tag_ = 4;
  TDateTime origin_ = 0;  // the start of the window at position 0
};

}  // namespace scopera
