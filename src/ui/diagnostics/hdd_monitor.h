#pragma once

#include <QWidget>

#include "devices/storage_monitor.h"

class QListWidget;

namespace scopera {

// "HDD Monitor": what the sample files are doing (appends, searches, sorts), for the service
// engineer. Created once; the sample-file code writes into it whether it is shown or not.
class TFHDD : public QWidget, public TStorageMonitor {
  Q_OBJECT

 public:
  explicit TFHDD(QWidget* parent = nullptr);

  void Clear() override;
  void AddLine(const QString& line) override;
  int LineCount() const override;
  void RemoveFirst() override;

  QListWidget* LB_HDD;
};

}  // namespace scopera
