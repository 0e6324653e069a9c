#include "add_user_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

#include "admin/account_text.h"
#include "admin/expiry_picker.h"
#include "kit/dialog_buttons.h"
#include "platform/operator_prompts.h"
#include "users/password_field.h"
#include "users/user_store.h"

namespace scopera {

TAddUserDlg::TAddUserDlg(TOperatorPrompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(&prompts) {
  setObjectName("TAddUserDlg");
  setWindowTitle(QString::fromUtf8("Nowy użytkownik"));
  EName = new QLineEdit(this);
  EName->setObjectName("EName");
  EName->setMaxLength(127);
  EName->setMinimumWidth(240);
  ELogin = new QLineEdit(this);
  ELogin->setObjectName("ELogin");
  ELogin->setMaxLength(15);
  EPswd = NewPasswordField(this);
  EPswd->setObjectName("EPswd");
  EPswd->setMaxLength(15);
  EPswdConfirm = NewPasswordField(this);
  EPswdConfirm->setObjectName("EPswdConfirm");
  EPswdConfirm->setMaxLength(15);
  CBRights = new QComboBox(this);
  CBRights->setObjectName("CBRights");
  CBRights->addItems(LevelNames());
  CBRights->setCurrentIndex(0);
  CBAdmin = new QCheckBox("Administrator", this);
  CBAdmin->setObjectName("CBAdmin");
  DTPExpires = new TExpiryPicker(this);
  DTPExpires->setObjectName("DTPExpires");

  const TDialogButtons buttons = MakeDialogButtons(this);
  BOk = buttons.Ok;
  BCancel = buttons.Cancel;
  connect(BOk, &QPushButton::clicked, this, &TAddUserDlg::OKClick);

  auto* fields = new QFormLayout;
  fields->addRow(QString::fromUtf8("Nazwa użytkownika:"), EName);
  fields->addRow("Login:", ELogin);
  fields->addRow(QString::fromUtf8("Hasło:"), EPswd);
  fields->addRow(QString::fromUtf8("Potwierdź hasło:"), EPswdConfirm);
  fields->addRow("Uprawnienia:", CBRights);
  fields->addRow(QString(), CBAdmin);
  fields->addRow(QString::fromUtf8("Data wygaśnięcia:"), DTPExpires);
  LayOutFieldsDialog(this, fields, buttons);
}

TAddUserDlg::~TAddUserDlg() {
  WipePassword(&password_);
}

void TAddUserDlg::PrepareAdd(const QStringList& logins) {
  editMode_ = false;
  logins_ = logins;
  setWindowTitle(QString::fromUtf8("Nowy użytkownik"));
  EName->setEnabled(true);
  EName->clear();
  ELogin->clear();
  ClearPasswords();
  const QDateTime now = QDateTime::currentDateTime();
  DTPExpires->SetExpiry(now.addYears(1), now.date(), LatestExpiry());
  EName->setFocus();
}

void TAddUserDlg::PrepareEdit(const TUserRecord& record) {
  editMode_ = true;
  logins_.clear();
  setWindowTitle(QString::fromUtf8("Dane użytkownika"));
  EName->setEnabled(false);
  EName->setText(record.Name());
  ELogin->setText(record.LoginText());
  ClearPasswords();
  // A locked account is shown with the rights it has once unlocked, and saving unlocks it: its
  // stored word is the complement, whose level and administrator bits mean nothing.
  const int32_t rights = UnlockedRights(record);
  const int level = rights & 15;
  CBRights->setCurrentIndex(level < CBRights->count() ? level : 0);
  CBAdmin->setChecked(IsAdministrator(rights));
  QDateTime expires = RecordTime(record.Expires);
  if (!expires.isValid()) expires = QDateTime::currentDateTime();
  DTPExpires->SetExpiry(expires, EarliestExpiry(expires), LatestExpiry());
  ELogin->setFocus();
}

QDateTime TAddUserDlg::Expires() const {
  return DTPExpires->Expiry();
}

QString TAddUserDlg::TakePassword() {
  QString password = std::exchange(password_, QString());
  return password;
}

void TAddUserDlg::ClearPasswords() {
  EPswd->clear();
  EPswdConfirm->clear();
}

void TAddUserDlg::Refuse(QWidget* focus, const QString& warning) {
  focus->setFocus();
  prompts_->ShowWarning(warning);
}

// The checks run in this order; the first that fails keeps the dialog open.
void TAddUserDlg::OKClick() {
  // 1. The name of a new account. In edit mode the name is shown only and stays as stored, so it
  // is not checked: an older account with a short name could otherwise never be saved again.
  if (!editMode_ && EName->text().size() < 3) {
    Refuse(EName, QString::fromUtf8("Nazwa jest za krótka (min 3 znaki)"));
    return;
  }
  // 2. The login.
  const QString login = ELogin->text();
  if (login.size() < 3) {
    Refuse(ELogin, QString::fromUtf8("Login jest za krótki (min 3 znaki)"));
    return;
  }
  // 3. The password; in edit mode only when one was typed (none keeps the stored one).
  const QString password = EPswd->text();
  if ((!editMode_ || !password.isEmpty()) && password.size() < 3) {
    ClearPasswords();
    Refuse(EPswd, QString::fromUtf8("Hasło jest za krótkie (min 3 znaki)"));
    return;
  }
  // 4. The confirmation.
  if (password != EPswdConfirm->text()) {
    ClearPasswords();
    Refuse(EPswd, QString::fromUtf8("Wpisane hasła różnią się"));
    return;
  }
  // 5. A new account's login must be free, whatever its letter case.
  if (!editMode_ && logins_.contains(login, Qt::CaseInsensitive)) {
    Refuse(
        ELogin,
        QString::fromUtf8("Login \"%1\" jest już zajęty\r\nProszę użyć innego loginu.").arg(login));
    ELogin->clear();
    return;
  }
  // 6. Accepted.
  WipePassword(&password_);
  password_ = password;
  ClearPasswords();
  rights_ = CBRights->currentIndex() | (CBAdmin->isChecked() ? kAdministratorBits : 0);
  accept();
}

void TAddUserDlg::reject() {
  ClearPasswords();
  QDialog::reject();
}

}  // namespace scopera
