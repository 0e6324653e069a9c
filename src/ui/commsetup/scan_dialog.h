#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace scopera {

// "Opcje skanowania": the range of bus addresses a scan asks, and whether to scan at start.
class TScanMBusDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TScanMBusDlg(QWidget* parent = nullptr);

  int StartAddress() const;
  int StopAddress() const;
  bool AutoScan() const;
  void SetRange(int start, int stop, bool autoScan);
  void OkClick();

  QSpinBox* SE_Start;
  QSpinBox* SE_Stop;
  QCheckBox* CB_AutoScan;
  QPushButton* B_ScanNow;  // runs the scan at once
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

}  // namespace scopera
