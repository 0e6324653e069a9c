#include "login_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "users/password_field.h"

namespace scopera {

TLoginDlg::TLoginDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("Logowanie"));
  EUser = new QLineEdit(this);
  EPswd = NewPasswordField(this);
  BOk = new QPushButton("OK", this);
  BCancel = new QPushButton("Anuluj", this);
  BOk->setDefault(true);
  BCancel->setAutoDefault(false);
  connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* fields = new QFormLayout;
  fields->addRow("Login:", EUser);
  fields->addRow(QString::fromUtf8("Hasło:"), EPswd);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BOk);
  buttons->addWidget(BCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TLoginDlg::showEvent(QShowEvent* event) {
  EPswd->clear();
  // Whoever logged in last usually logs in again: go straight to the password then.
  (EUser->text().isEmpty() ? EUser : EPswd)->setFocus();
  QDialog::showEvent(event);
}

}  // namespace scopera
