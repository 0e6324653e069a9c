#pragma once

#include <QWidget>

class QTreeWidget;

namespace scopera {

// "Urządzenia": the tree of groups and devices, the operator's way to every device window.
// Always present as a child window of the main window; it cannot be closed, only minimised.
class TFDeviceList : public QWidget {
  Q_OBJECT

 public:
  explicit TFDeviceList(QWidget* parent = nullptr);

  // Off-line the tree is drawn in grey.
  void SetOffline(bool offline);
  bool Offline() const { return offline_; }
  QTreeWidget* Tree() const { return tree_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QTreeWidget* tree_;
  bool offline_ = false;
};

}  // namespace scopera
