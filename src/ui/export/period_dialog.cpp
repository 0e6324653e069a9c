/*
 * Asks for a period with two date-time pickers. The caller presets both with SetPeriod, runs the
 * dialog and reads From and To back. OkClick stands between the OK button and accept(), so a
 * period in the wrong order leaves the dialog open with the entered values intact.
 */
#include "export/period_dialog.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QPushButton>

#include "kit/dialog_buttons.h"
#include "platform/operator_prompts.h"

namespace scopera {

namespace {
QDateTimeEdit* NewPicker(QWidget* parent, const char* name) {
  auto* picker = new QDateTimeEdit(parent);
  picker->setObjectName(name);
  picker->setCalendarPopup(true);
  // Samples come seconds apart: the period is set to the second.
  picker->setDisplayFormat("dd.MM.yyyy HH:mm:ss");
  picker->setMinimumWidth(170);
  return picker;
}
}  // namespace

TPeriodDlg::TPeriodDlg(TOperatorPrompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts) {
  setObjectName("TPeriodDlg");
  setWindowTitle("Eksportuj zakres");
  DTPFrom = NewPicker(this, "DTPFrom");
  DTPTo = NewPicker(this, "DTPTo");
  const TDialogButtons buttons = MakeDialogButtons(this);
  BOk = buttons.Ok;
  BCancel = buttons.Cancel;
  connect(BOk, &QPushButton::clicked, this, &TPeriodDlg::OkClick);
  auto* fields = new QFormLayout;
  fields->addRow("Od:", DTPFrom);
  fields->addRow("Do:", DTPTo);
  LayOutFieldsDialog(this, fields, buttons);
}

void TPeriodDlg::SetPeriod(const QDateTime& from, const QDateTime& to) {
  DTPFrom->setDateTime(from);
  DTPTo->setDateTime(to);
}

QDateTime TPeriodDlg::From() const { return DTPFrom->dateTime(); }
QDateTime TPeriodDlg::To() const { return DTPTo->dateTime(); }

void TPeriodDlg::OkClick() {
  // Equal ends are refused too: 08:00:00 to 08:00:00 brings the warning, 08:00:00 to 08:00:01
  // passes.
  if (From() >= To()) {
    prompts_.ShowWarning(QString::fromUtf8("Początek okresu musi być wcześniejszy niż jego koniec."));
    DTPFrom->setFocus();
    return;
  }
  accept();
}

}  // namespace scopera
