#pragma once

#include <QDialog>
#include <QStringList>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace scopera {

class TExpiryPicker;
class TOperatorPrompts;
struct TUserRecord;

// "Nowy użytkownik" / "Dane użytkownika": a new account, or the properties of one. OK checks the
// fields in a fixed order and keeps the dialog open with a warning on the first that fails.
class TAddUserDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TAddUserDlg(TOperatorPrompts& prompts, QWidget* parent = nullptr);
  ~TAddUserDlg() override;

  void SetPrompts(TOperatorPrompts& prompts) { prompts_ = &prompts; }
  // Add mode: empty fields, expiry a year on; the level and the administrator box keep what
  // they showed last. `logins` are the logins taken already.
  void PrepareAdd(const QStringList& logins);
  // Edit mode: the account's login, level, administrator box and expiry; the name is shown but
  // cannot be changed; empty password fields leave the password as it is.
  void PrepareEdit(const TUserRecord& record);
  bool EditMode() const { return editMode_; }

  void OKClick();
  // What OK accepted. The password is handed over once and forgotten here.
  QString TakePassword();
  int32_t Rights() const { return rights_; }
  QDateTime Expires() const;

  QLineEdit* EName;
  QLineEdit* ELogin;
  QLineEdit* EPswd;
  QLineEdit* EPswdConfirm;
  QComboBox* CBRights;
  QCheckBox* CBAdmin;
  TExpiryPicker* DTPExpires;
  QPushButton* BOk;
  QPushButton* BCancel;

 public slots:
  void reject() override;

 private:
  void Refuse(QWidget* focus, const QString& warning);
  void ClearPasswords();

  TOperatorPrompts* prompts_;
  bool editMode_ = false;
  QStringList logins_;
  QString password_;
  int32_t rights_ = 0;
};

}  // namespace scopera
