#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace scopera {

class TOperatorPrompts;

// "Zmień hasło": the current password and the new one twice. OK only closes the dialog for an
// acceptable new password (ValidateNewPassword); otherwise it empties all three fields and warns.
class TChangePswdDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TChangePswdDlg(TOperatorPrompts& prompts, QWidget* parent = nullptr);
  ~TChangePswdDlg() override;

  // The texts OK took; the dialog forgets them.
  void TakeTexts(QString* current, QString* fresh);
  void SetPrompts(TOperatorPrompts& prompts) { prompts_ = &prompts; }

  QLineEdit* EPswd;
  QLineEdit* ENewPswd;
  QLineEdit* EConfirmPswd;
  QPushButton* BOk;
  QPushButton* BCancel;

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BOkClick();
  void ClearFields();

  TOperatorPrompts* prompts_;
  QString current_;
  QString fresh_;
};

}  // namespace scopera
