#pragma once

#include <QString>

class QDialog;
class QFormLayout;
class QHBoxLayout;
class QPushButton;

namespace scopera {

// The row of a dialog's OK and cancel buttons, at its right end. OK is the default button and
// is left for the dialog to connect; cancel rejects the dialog. Other buttons go before the
// stretch (Row->insertWidget(0, ...)).
struct TDialogButtons {
  QHBoxLayout* Row;
  QPushButton* Ok;
  QPushButton* Cancel;
};
TDialogButtons MakeDialogButtons(QDialog* dialog, const QString& cancelCaption = "Anuluj");

// A dialog of labelled fields over its buttons, sized to its content.
void LayOutFieldsDialog(QDialog* dialog, QFormLayout* fields, const TDialogButtons& buttons);

}  // namespace scopera
