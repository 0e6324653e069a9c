#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace scopera {

// "Logowanie": login and password. The login field keeps its last text between showings; the
// password field is emptied each time the dialog is shown.
class TLoginDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TLoginDlg(QWidget* parent = nullptr);

  QLineEdit* EUser;
  QLineEdit* EPswd;
  QPushButton* BOk;
  QPushButton* BCancel;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace scopera
