/*
 * Builds a dialog's OK and cancel row, then stacks it under a form, which gives the row's layout
 * its owner.
 */
#include "dialog_buttons.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace scopera {

TDialogButtons MakeDialogButtons(QDialog* dialog, const QString& cancelCaption) {
  TDialogButtons buttons{new QHBoxLayout, new QPushButton("OK", dialog),
                         new QPushButton(cancelCaption, dialog)};
  buttons.Ok->setDefault(true);
  // With auto-default off, Enter still goes to OK while cancel has the focus.
  buttons.Cancel->setAutoDefault(false);
  QObject::connect(buttons.Cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  buttons.Row->addStretch();
  buttons.Row->addWidget(buttons.Ok);
  buttons.Row->addWidget(buttons.Cancel);
  return buttons;
}

void LayOutFieldsDialog(QDialog* dialog, QFormLayout* fields, const TDialogButtons& buttons) {
  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(fields);
  layout->addLayout(buttons.Row);
  // Ties the dialog to its size hint, so the operator cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace scopera
