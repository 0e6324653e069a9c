/*
 * Wraps one date picker in an OK and Cancel form: SetExpires loads the stored expiry before the
 * dialog is shown, and Expires reads back what the picker holds. The time of day passes through
 * the picker unedited.
 */
#include "expiry_dialog.h"

#include <QFormLayout>
#include <QPushButton>

#include "admin/account_text.h"
#include "admin/expiry_picker.h"
#include "kit/dialog_buttons.h"

namespace scopera {

TChangeExpTimeDlg::TChangeExpTimeDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TChangeExpTimeDlg");
  setWindowTitle(QString::fromUtf8("Ustaw datę wygaśnięcia konta "));
  DTPExpires = new TExpiryPicker(this);
  DTPExpires->setObjectName("DTPExpires");
  DTPExpires->setMinimumWidth(160);
  const TDialogButtons buttons = MakeDialogButtons(this);
  BOk = buttons.Ok;
  BCancel = buttons.Cancel;
  connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
  auto* fields = new QFormLayout;
  fields->addRow(QString::fromUtf8("Data wygaśnięcia:"), DTPExpires);
  LayOutFieldsDialog(this, fields, buttons);
}

void TChangeExpTimeDlg::SetExpires(const QDateTime& expires) {
  const QDateTime value = expires.isValid() ? expires : QDateTime::currentDateTime();
  // The lower limit is worked out from the value after the fallback, so an invalid expiry gets
  // limits that fit the current moment.
  DTPExpires->SetExpiry(value, EarliestExpiry(value), LatestExpiry());
}

QDateTime TChangeExpTimeDlg::Expires() const {
  return DTPExpires->Expiry();
}

}  // namespace scopera
