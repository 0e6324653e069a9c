#pragma once

#include <QTreeWidget>
#include <cstdint>

namespace scopera {

// The chart's alarm tree ("TVAlarms"): the root "Alarmy" with one child per active alarm of the
// device, maroon with yellow bold text while any is active, black with grey text otherwise. It
// is always exactly as high as its rows.
class TAlarmTree : public QTreeWidget {
  Q_OBJECT

 public:
  explicit TAlarmTree(QWidget* parent = nullptr);

  QTreeWidgetItem* Root() const { return topLevelItem(0); }
  // The alarm word the tree shows; negative before the first one.
  int64_t ShownWord() const;
  // Rebuilds the tree when the word differs from the one shown (or none is shown yet).
  void ShowAlarms(uint32_t word);
  int RowHeight() const;

 private:
  void FitHeight();
};

}  // namespace scopera
