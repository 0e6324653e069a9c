#pragma once

#include <QList>
#include <functional>

class QAction;
class QMenu;

namespace scopera {

struct TMonitorModel;

// The window-length items of the chart's "Pokaż" menu. Minutes and hours set a window ending now
// and redraw at once; days only set the length, which the next stored sample, time-bar movement
// or resize puts to use.
class TWindowLength {
 public:
  explicit TWindowLength(TMonitorModel& model) : model_(model) {}

  // Adds "1 minutę" ... "miesiąc" with their separators.
  void AddItems(QMenu& menu);
  const QList<QAction*>& Items() const { return items_; }
  QAction* Item(const QString& caption) const;

  // A minute or hour item: one day divided by `tag`.
  void ChooseFraction(int tag);
  // A day item: `tag` days, or the days of the current month for 0.
  void ChooseDays(int tag);

  std::function<void()> Resize;  // the window's resize handling

 private:
  TMonitorModel& model_;
  QList<QAction*> items_;
};

}  // namespace scopera
