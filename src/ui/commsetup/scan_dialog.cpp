/*
 * Asks for the range of addresses to scan and whether to scan at program start. SetRange fills the
 * fields, and OkClick puts them in order before it accepts, so after acceptance StartAddress is
 * not above StopAddress.
 */
#include "scan_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "kit/dialog_buttons.h"

namespace scopera {

TScanMBusDlg::TScanMBusDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TScanMBusDlg");
  setWindowTitle("Opcje skanowania");
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QString::fromUtf8("Adres początkowy:"), this), 0, 0);
  SE_Start = new QSpinBox(this);
  SE_Start->setRange(1, 255);
  grid->addWidget(SE_Start, 0, 1);
  grid->addWidget(new QLabel(QString::fromUtf8("Adres końcowy:"), this), 1, 0);
  SE_Stop = new QSpinBox(this);
  SE_Stop->setRange(1, 255);
  grid->addWidget(SE_Stop, 1, 1);
  CB_AutoScan = new QCheckBox("Skanuj zakres przy starcie programu", this);
  grid->addWidget(CB_AutoScan, 2, 0, 1, 2);
  const TDialogButtons buttons = MakeDialogButtons(this);
  B_ScanNow = new QPushButton("Skanuj M-Bus", this);
  buttons.Row->insertWidget(0, B_ScanNow);
  OKBtn = buttons.Ok;
  CancelBtn = buttons.Cancel;
  grid->addLayout(buttons.Row, 3, 0, 1, 2);
  connect(OKBtn, &QPushButton::clicked, this, &TScanMBusDlg::OkClick);
  // The dialog opens with 1 to 254 and no scan at start until SetRange is called with other
  // values.
  SetRange(1, 254, false);
}

int TScanMBusDlg::StartAddress() const {
  return SE_Start->value();
}
int TScanMBusDlg::StopAddress() const {
  return SE_Stop->value();
}
bool TScanMBusDlg::AutoScan() const {
  return CB_AutoScan->isChecked();
}

void TScanMBusDlg::SetRange(int start, int stop, bool autoScan) {
  SE_Start->setValue(start);
  SE_Stop->setValue(stop);
  CB_AutoScan->setChecked(autoScan);
}

// An emptied field keeps the dialog open with that field focused; a reversed range is
// swapped; values beyond 1-255 are brought back into it.
void TScanMBusDlg::OkClick() {
  for (QSpinBox* field : {SE_Start, SE_Stop}) {
    // A QSpinBox that has been emptied still returns its last valid value, so only its text shows
    // that nothing is entered.
    if (field->cleanText().trimmed().isEmpty()) {
      field->setFocus();
      return;
    }
  }
  int start = SE_Start->cleanText().toInt();
  int stop = SE_Stop->cleanText().toInt();
  // For example, 200 to 10 becomes 10 to 200.
  if (stop < start) std::swap(start, stop);
  // Text that is no number converts to 0 and so ends up as 1.
  start = std::clamp(start, 1, 255);
  stop = std::clamp(stop, 1, 255);
  // Written back so that the getters return the corrected range once the dialog is accepted.
  SE_Start->setValue(start);
  SE_Stop->setValue(stop);
  accept();
}

}  // namespace scopera
