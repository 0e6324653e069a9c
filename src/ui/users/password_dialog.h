#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace scopera {

// "Potwierdź hasłem": the logged-in user types his password again before an alarm reset. The
// field is emptied each time the dialog is shown.
class TPswdDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TPswdDlg(QWidget* parent = nullptr);

  QLineEdit* EPswd;
  QPushButton* BOk;
  QPushButton* BCancel;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace scopera
