#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace scopera {

// "Użytkownik (Nexod)": one account of the gateway's list: its login, its level
// ("Administrator" or 1 to 7) and whether it may write.
class TSrvUserDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TSrvUserDlg(QWidget* parent = nullptr);

  void SetUser(const QString& login, int level, bool canWrite);
  QString Login() const;
  int Level() const;  // 0 administrator, 1-7
  bool CanWrite() const;

  QLineEdit* ELogin;
  QComboBox* CB_Level;
  QCheckBox* CB_Write;
  QPushButton* BOk;
  QPushButton* BCancel;
};

}  // namespace scopera
