#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "platform/date_time.h"

class QScrollBar;

namespace scopera {

struct TMonitorModel;

// The time bar under the chart ("TimeBar"): position p shows the window that starts at the
// oldest record's time + p x (window length / 4). At its maximum the view is live: only then do
// stored samples move the window.
class TTimeBar : public QObject {
  Q_OBJECT

 public:
  TTimeBar(QScrollBar* bar, TMonitorModel& model);

  QScrollBar* Bar() const { return bar_; }
  int Tag() const { return tag_; }  // bar steps per window length
  bool IsLive() const;

  // UpdateTimeBar: the maximum from the window's end; a live bar stays live.
  void Update();
  // A movement of the bar to `position` (dragging, arrows, pages): the window follows and is
  // drawn quickly, the range shown as the bar's hint.
  void Scroll(int position);
  // The end of a movement: the hint goes, the chart is drawn whole.
  void EndOfMovement();
  // "Zaznaczenie": the window becomes [start, end], the bar four steps before its maximum.
  void Zoom(TDateTime start, TDateTime end);
  // "Pokaż na wykresie": the window becomes [start, end] and the bar the nearest position.
  void Place(TDateTime start, TDateTime end);

  // "start -> end" of the window, each in the default date-time form.
  QString RangeText() const;

  std::function<void(int flags)> Draw;
  std::function<void(const QString& text)> ShowRange;  // status panel 1

 private:
  void SetMaximum(double maximum);
  TDateTime FirstRecTime() const;
  void ClearHint();

  QScrollBar* bar_;
  TMonitorModel& model_;
  int tag_ = 4;
};

}  // namespace scopera
