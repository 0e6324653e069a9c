/*
 * Collects a login and a password without checking either: OK simply accepts, and the caller reads
 * the two fields afterwards.
 */
#include "login_dialog.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "kit/dialog_buttons.h"
#include "users/password_field.h"

namespace scopera {

TLoginDlg::TLoginDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("Logowanie"));
  EUser = new QLineEdit(this);
  EPswd = NewPasswordField(this);
  const TDialogButtons buttons = MakeDialogButtons(this);
  BOk = buttons.Ok;
  BCancel = buttons.Cancel;
  connect(BOk, &QPushButton::clicked, this, &QDialog::accept);

  auto* fields = new QFormLayout;
  fields->addRow("Login:", EUser);
  fields->addRow(QString::fromUtf8("Hasło:"), EPswd);
  LayOutFieldsDialog(this, fields, buttons);
}

// A caller with a login to suggest must set EUser before showing the dialog, as its text decides
// here which field gets the focus.
void TLoginDlg::showEvent(QShowEvent* event) {
  EPswd->clear();
  // Whoever logged in last usually logs in again: go straight to the password then.
  (EUser->text().isEmpty() ? EUser : EPswd)->setFocus();
  QDialog::showEvent(event);
}

}  // namespace scopera
