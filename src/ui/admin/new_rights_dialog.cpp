/*
 * Edits an account's rights word through a level list and an administrator box: SetRights splits
 * the word into the two controls and Rights puts it together again from them.
 */
#include "new_rights_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>

#include "admin/account_text.h"
#include "kit/dialog_buttons.h"
#include "users/user_store.h"

namespace scopera {

TNewRightsDlg::TNewRightsDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TNewRightsDlg");
  setWindowTitle("Nowe uprawnienia");
  CBRights = new QComboBox(this);
  CBRights->setObjectName("CBRights");
  CBRights->addItems(LevelNames());
  CBRights->setMinimumWidth(160);
  CBAdmin = new QCheckBox("Administrator", this);
  CBAdmin->setObjectName("CBAdmin");
  const TDialogButtons buttons = MakeDialogButtons(this);
  BOk = buttons.Ok;
  BCancel = buttons.Cancel;
  connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
  auto* fields = new QFormLayout;
  fields->addRow("Uprawnienia:", CBRights);
  fields->addRow(QString(), CBAdmin);
  LayOutFieldsDialog(this, fields, buttons);
}

void TNewRightsDlg::SetRights(int32_t rights) {
  // The level sits in the low four bits and doubles as the list index: a low nibble of 3 selects
  // the fourth name.
  const int level = rights & 15;
  CBRights->setCurrentIndex(level < CBRights->count() ? level : 0);
  CBAdmin->setChecked(IsAdministrator(rights));
}

int32_t TNewRightsDlg::Rights() const {
  // Built from the controls alone, so a level that fell back to index 0 is returned as 0.
  return CBRights->currentIndex() | (CBAdmin->isChecked() ? kAdministratorBits : 0);
}

}  // namespace scopera
