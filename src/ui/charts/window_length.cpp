/*
 * Fills a menu with window lengths and turns a clicked item into a span in days for ChangeSpan.
 * Minute and hour items carry how many such windows make a day, day items how many days they last,
 * so the two kinds go through different handlers.
 */
#include "window_length.h"

#include <QAction>
#include <QDate>
#include <QMenu>

namespace scopera {

void TWindowLength::AddItems(QMenu& menu) {
  struct TItem {
    const char* Caption;
    int Tag;
    bool Days;
    bool SeparatorAfter;
  };
  const TItem items[] = {
      {"1 minutę", 1440, false, false}, {"5 minut", 288, false, false},
      {"15 minut", 96, false, false},   {"30 minut", 48, false, true},
      {"1 godzinę", 24, false, false},  {"3 godziny", 8, false, false},
      {"6 godzin", 4, false, false},    {"12 godzin", 2, false, true},
      {"1 dzień", 1, true, false},      {"2 dni", 2, true, false},
      {"tydzień", 7, true, false},      {"miesiąc", 0, true, false},
  };
  for (const TItem& item : items) {
    QAction* action = menu.addAction(QString::fromUtf8(item.Caption));
    action->setData(item.Tag);
    const int tag = item.Tag;
    if (item.Days)
      QObject::connect(action, &QAction::triggered, [this, tag] { ChooseDays(tag); });
    else
      QObject::connect(action, &QAction::triggered, [this, tag] { ChooseFraction(tag); });
    items_.append(action);
    if (item.SeparatorAfter) menu.addSeparator();
  }
}

QAction* TWindowLength::Item(const QString& caption) const {
  for (QAction* action : items_)
    if (action->text() == caption) return action;
  return nullptr;
}

void TWindowLength::ChooseFraction(int tag) {
  // A tag of 96 gives 1.0 / 96 of a day, which is 15 minutes; a tag of 0 is refused before it
  // could divide.
  if (ChangeSpan && tag > 0) ChangeSpan(1.0 / tag);
}

void TWindowLength::ChooseDays(int tag) {
  // The month item carries 0, so its length is taken at the click: 28 to 31 days by today's date.
  if (ChangeSpan) ChangeSpan(tag > 0 ? tag : QDate::currentDate().daysInMonth());
}

}  // namespace scopera
