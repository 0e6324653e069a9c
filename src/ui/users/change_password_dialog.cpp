/*
 * Asks for the current password and a new one typed twice. OK checks the new pair, moves the
 * accepted texts from the fields into current_ and fresh_ and closes; the caller then collects
 * them with TakeTexts. The fields are emptied on showing, on OK and on reject.
 */
#include "change_password_dialog.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

#include "kit/dialog_buttons.h"
#include "platform/operator_prompts.h"
#include "users/password_field.h"
#include "users/session.h"

namespace scopera {

TChangePswdDlg::TChangePswdDlg(TOperatorPrompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(&prompts) {
  setWindowTitle(QString::fromUtf8("Zmień hasło"));
  EPswd = NewPasswordField(this);
  ENewPswd = NewPasswordField(this);
  EConfirmPswd = NewPasswordField(this);
  const TDialogButtons buttons = MakeDialogButtons(this);
  BOk = buttons.Ok;
  BCancel = buttons.Cancel;
  connect(BOk, &QPushButton::clicked, this, &TChangePswdDlg::BOkClick);

  auto* fields = new QFormLayout;
  fields->addRow(QString::fromUtf8("Aktualne hasło:"), EPswd);
  fields->addRow(QString::fromUtf8("Nowe hasło:"), ENewPswd);
  fields->addRow(QString::fromUtf8("Potwierdź nowe hasło:"), EConfirmPswd);
  LayOutFieldsDialog(this, fields, buttons);
}

// Matters when OK was pressed but TakeTexts was never called; otherwise both strings are already
// empty.
TChangePswdDlg::~TChangePswdDlg() {
  WipePassword(&current_);
  WipePassword(&fresh_);
}

void TChangePswdDlg::ClearFields() {
  EPswd->clear();
  ENewPswd->clear();
  EConfirmPswd->clear();
}

// Only the new pair is checked here; the current password is passed on as typed.
void TChangePswdDlg::BOkClick() {
  const QString warning = ValidateNewPassword(ENewPswd->text(), EConfirmPswd->text());
  if (!warning.isEmpty()) {
    // All three again, from the top: a half-kept form invites typing the confirmation only.
    ClearFields();
    EPswd->setFocus();
    prompts_->ShowWarning(warning);
    return;
  }
  // Copied before ClearFields, because the caller asks for the texts only after the dialog has
  // closed.
  current_ = EPswd->text();
  fresh_ = ENewPswd->text();
  ClearFields();
  accept();
}

// Both members are left empty, so a second call yields empty strings.
void TChangePswdDlg::TakeTexts(QString* current, QString* fresh) {
  *current = std::exchange(current_, QString());
  *fresh = std::exchange(fresh_, QString());
}

void TChangePswdDlg::reject() {
  ClearFields();
  QDialog::reject();
}

void TChangePswdDlg::showEvent(QShowEvent* event) {
  ClearFields();
  EPswd->setFocus();
  QDialog::showEvent(event);
}

}  // namespace scopera
