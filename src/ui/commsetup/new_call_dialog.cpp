/*
 * Asks for the name and phone number of one entry. The answer stays in the two public fields, and
 * Ok accepts the dialog without checking them, so empty text must be expected by whoever reads
 * them after acceptance.
 */
#include "new_call_dialog.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "kit/dialog_buttons.h"

namespace scopera {

TNewCallDlg::TNewCallDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TNewCallDlg");
  setWindowTitle(QString::fromUtf8("Nowe połączenie"));
  auto* fields = new QFormLayout;
  EdName = new QLineEdit(this);
  EdName->setObjectName("EdName");
  EdName->setMinimumWidth(220);
  EdPhoneNo = new QLineEdit(this);
  EdPhoneNo->setObjectName("EdPhoneNo");
  fields->addRow("Nazwa:", EdName);
  fields->addRow("Numer teleofnu:", EdPhoneNo);
  const TDialogButtons buttons = MakeDialogButtons(this);
  BOk = buttons.Ok;
  BCancel = buttons.Cancel;
  connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
  LayOutFieldsDialog(this, fields, buttons);
}

}  // namespace scopera
