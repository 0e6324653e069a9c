#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace scopera {

// "Pliki multimedialne": the alarm sound file ("Syrena:"), chosen with "...". OK closes only
// when the name is empty or names an existing file.
class TMMFilesDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TMMFilesDlg(QWidget* parent = nullptr);
  void SetSirenFile(const QString& path);
  QString SirenFile() const;
  void OKBtnClick();
  void Button1Click();

  QLineEdit* E_SirenFile;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* Button1;
};

}  // namespace scopera
