#pragma once

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace scopera {

// "Nowe uprawnienia": the level and the administrator flag of one account.
class TNewRightsDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TNewRightsDlg(QWidget* parent = nullptr);

  void SetRights(int32_t rights);  // a level outside the list shows the lowest one
  int32_t Rights() const;

  QComboBox* CBRights;
  QCheckBox* CBAdmin;
  QPushButton* BOk;
  QPushButton* BCancel;
};

}  // namespace scopera
