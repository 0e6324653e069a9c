/*
 * Shows an alarm word as a root item with a child for each named bit that is set. The word on
 * display is stored in the root item itself, and ShowAlarms compares against it to skip needless
 * rebuilds. After a rebuild the widget's height is fixed to its rows, as both scroll bars are off.
 */
#include "alarm_tree.h"

#include <QHeaderView>

#include "devices/name_tables.h"

namespace scopera {

namespace {
constexpr int kWordRole = Qt::UserRole;
}  // namespace

TAlarmTree::TAlarmTree(QWidget* parent) : QTreeWidget(parent) {
  setObjectName("TVAlarms");
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setIndentation(5);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAutoFillBackground(true);
  auto* root = new QTreeWidgetItem(this);
  root->setText(0, "Alarmy");
  // Without this mark the missing data would read as 0, and the ShowAlarms(0) below would return
  // before setting colours and height.
  root->setData(0, kWordRole, qint64(-1));
  ShowAlarms(0);
  root->setData(0, kWordRole, qint64(-1));  // the first refresh still rebuilds
}

int64_t TAlarmTree::ShownWord() const {
  return Root()->data(0, kWordRole).toLongLong();
}

int TAlarmTree::RowHeight() const {
  const int row = rowHeight(indexFromItem(Root()));
  // The view may report no row height yet; the font's height plus 2 pixels stands in for it.
  return row > 0 ? row : fontMetrics().height() + 2;
}

void TAlarmTree::ShowAlarms(uint32_t word) {
  QTreeWidgetItem* root = Root();
  // The 64-bit store keeps -1 apart from every 32-bit word, even one with all bits set.
  if (ShownWord() >= 0 && uint32_t(ShownWord()) == word) return;
  // takeChildren only detaches the items, so they must be deleted here.
  qDeleteAll(root->takeChildren());
  const bool alarm = word != 0;
  QPalette colours = palette();
  const QColor background = alarm ? QColor(128, 0, 0) : Qt::black;
  const QColor text = alarm ? Qt::yellow : QColor(128, 128, 128);
  colours.setColor(QPalette::Base, background);
  colours.setColor(QPalette::Window, background);
  colours.setColor(QPalette::Text, text);
  setPalette(colours);
  QFont bold = font();
  bold.setBold(alarm);
  root->setFont(0, bold);
  root->setForeground(0, text);
  // Every named alarm, bit 16 ("Za niska temperatura wody") too.
  for (int bit = 0; bit < kAlarmBits; ++bit) {
    // Word 5 gives two children, for bits 0 and 2.
    if (!(word >> bit & 1u)) continue;
    auto* child = new QTreeWidgetItem(root);
    child->setText(0, AlarmName(bit));
    child->setFont(0, bold);
    child->setForeground(0, text);
  }
  expandAll();
  root->setData(0, kWordRole, qint64(word));
  FitHeight();
}

void TAlarmTree::FitHeight() {
  // The root counts as one row, so two alarms make three.
  int rows = 1 + Root()->childCount();
  setFixedHeight(RowHeight() * rows + 2 * frameWidth());
}

}  // namespace scopera
