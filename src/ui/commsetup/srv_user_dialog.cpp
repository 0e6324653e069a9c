/*
 * Edits the login, level and write right of one gateway account. SetUser fills the fields, and the
 * getters give the values back after acceptance; the account itself is not touched here. The index
 * in CB_Level is the level, so the order of its entries matters.
 */
#include "srv_user_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "kit/dialog_buttons.h"

namespace scopera {

namespace {
// A slot holds 31 characters of login after its flags byte.
constexpr int kMaxLogin = 31;
}  // namespace

TSrvUserDlg::TSrvUserDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TSrvUserDlg");
  setWindowTitle(QString::fromUtf8("Użytkownik (Nexod)"));
  auto* fields = new QFormLayout;
  ELogin = new QLineEdit(this);
  ELogin->setMaxLength(kMaxLogin);
  ELogin->setMinimumWidth(200);
  CB_Level = new QComboBox(this);
  CB_Level->addItem("Administrator");
  // Follows "Administrator" at index 0, so "Poziom = 3" lands at index 3.
  for (int level = 1; level <= 7; ++level) CB_Level->addItem(QString("Poziom = %1").arg(level));
  CB_Write = new QCheckBox("Zapisywanie", this);
  fields->addRow("Login:", ELogin);
  fields->addRow("Uprawnienia:", CB_Level);
  fields->addRow(CB_Write);
  const TDialogButtons buttons = MakeDialogButtons(this);
  BOk = buttons.Ok;
  BCancel = buttons.Cancel;
  connect(BOk, &QPushButton::clicked, this, [this] {
    // A login made only of spaces counts as empty and keeps the dialog open.
    if (ELogin->text().trimmed().isEmpty()) {
      ELogin->setFocus();
      return;
    }
    accept();
  });
  LayOutFieldsDialog(this, fields, buttons);
}

void TSrvUserDlg::SetUser(const QString& login, int level, bool canWrite) {
  ELogin->setText(login);
  // A level outside the list goes to its nearest end, 9 to 7 for example, so an entry is always
  // selected.
  CB_Level->setCurrentIndex(qBound(0, level, 7));
  CB_Write->setChecked(canWrite);
}

QString TSrvUserDlg::Login() const {
  return ELogin->text().trimmed();
}
int TSrvUserDlg::Level() const {
  return CB_Level->currentIndex();
}
bool TSrvUserDlg::CanWrite() const {
  return CB_Write->isChecked();
}

}  // namespace scopera
