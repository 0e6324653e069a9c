#include "hdd_monitor.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace scopera {

TFHDD::TFHDD(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), LB_HDD(new QListWidget(this)) {
  setObjectName("TFHDD");
  setWindowTitle("HDD Monitor");
  LB_HDD->setObjectName("LB_HDD");
  LB_HDD->setUniformItemSizes(true);
  // Lucida Console is rarely installed here; the hint lets fontconfig pick a monospace font,
  // so the positions and counts of the lines stay in columns.
  QFont font("Lucida Console");
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  LB_HDD->setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(LB_HDD);
  resize(380, 300);
}

void TFHDD::Clear() {
  LB_HDD->clear();
}

void TFHDD::AddLine(const QString& line) {
  LB_HDD->addItem(line);
  LB_HDD->scrollToBottom();
}

int TFHDD::LineCount() const {
  return LB_HDD->count();
}

void TFHDD::RemoveFirst() {
  if (LB_HDD->count() > 0) delete LB_HDD->takeItem(0);
}

}  // namespace scopera
