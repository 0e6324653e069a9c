#include "password_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "users/password_field.h"

namespace scopera {

TPswdDlg::TPswdDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("Potwierdź hasłem"));
  EPswd = NewPasswordField(this);
  BOk = new QPushButton("OK", this);
  BCancel = new QPushButton("Cancel", this);
  BOk->setDefault(true);
  BCancel->setAutoDefault(false);
  connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* fields = new QFormLayout;
  fields->addRow(QString::fromUtf8("Wprowadź hasło:"), EPswd);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BOk);
  buttons->addWidget(BCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TPswdDlg::showEvent(QShowEvent* event) {
  EPswd->clear();
  EPswd->setFocus();
  QDialog::showEvent(event);
}

}  // namespace scopera
