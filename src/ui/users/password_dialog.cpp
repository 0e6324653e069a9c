/*
 * Asks for one password and accepts whatever was typed, even nothing, without checking it; the
 * caller reads EPswd afterwards.
 */
#include "password_dialog.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "kit/dialog_buttons.h"
#include "users/password_field.h"

namespace scopera {

TPswdDlg::TPswdDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("Potwierdź hasłem"));
  EPswd = NewPasswordField(this);
  const TDialogButtons buttons = MakeDialogButtons(this);
  BOk = buttons.Ok;
  BCancel = buttons.Cancel;
  connect(BOk, &QPushButton::clicked, this, &QDialog::accept);

  auto* fields = new QFormLayout;
  fields->addRow(QString::fromUtf8("Wprowadź hasło:"), EPswd);
  LayOutFieldsDialog(this, fields, buttons);
}

// The text must be read before the next showing, which empties the field.
void TPswdDlg::showEvent(QShowEvent* event) {
  EPswd->clear();
  EPswd->setFocus();
  QDialog::showEvent(event);
}

}  // namespace scopera
