#pragma once

#include <QList>
#include <functional>

#include "platform/date_time.h"

class QAction;
class QMenu;

namespace scopera {

// The window-length items of the chart's "Pokaż" menu, minutes to a month. Each one gives the
// chart its new length at once, the time bar's steps with it.
class TWindowLength {
 public:
  TWindowLength() = default;

  // Adds "1 minutę" ... "miesiąc" with their separators.
  void AddItems(QMenu& menu);
  const QList<QAction*>& Items() const { return items_; }
  QAction* Item(const QString& caption) const;

  // A minute or hour item: one day divided by `tag`.
  void ChooseFraction(int tag);
  // A day item: `tag` days, or the days of the current month for 0.
  void ChooseDays(int tag);

  std::function<void(TDateTime span)> ChangeSpan;  // the time bar's

 private:
  QList<QAction*> items_;
};

}  // namespace scopera
