#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace scopera {

// "Nowe połączenie": the name and number of one entry of the phone book.
class TNewCallDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TNewCallDlg(QWidget* parent = nullptr);

  QLineEdit* EdName;
  QLineEdit* EdPhoneNo;
  QPushButton* BOk;
  QPushButton* BCancel;
};

}  // namespace scopera
