#include "device_list.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace scopera {

TFDeviceList::TFDeviceList(QWidget* parent) : QWidget(parent), tree_(new QTreeWidget(this)) {
  setObjectName("TFDeviceList");
  setWindowTitle(QString::fromUtf8("Urządzenia"));
  tree_->setObjectName("TVDevices");
  tree_->setHeaderHidden(true);
  tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_);
  resize(176, 400);
}

void TFDeviceList::SetOffline(bool offline) {
  offline_ = offline;
  QPalette palette = tree_->palette();
  palette.setColor(QPalette::Text, offline ? QColor(128, 128, 128)
                                           : QApplication::palette().color(QPalette::Text));
  tree_->setPalette(palette);
  tree_->viewport()->update();
}

void TFDeviceList::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace scopera
