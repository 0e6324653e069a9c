/*
 * Runs a small form whose answer is the dialog's result code together with what the fields hold;
 * it applies nothing to a device itself. ShowUnit and Unit translate between a unit text and the
 * list, where the first entry stands for no unit. The session's rights are read at each showing,
 * not at construction, and govern only the OK button.
 */
#include "name_change_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "kit/dialog_buttons.h"
#include "users/session_guard.h"

namespace scopera {

namespace {
const QString kNoRights = QString::fromUtf8(" (Brak uprawnień)");
constexpr int kShortNameLength = 16;
}  // namespace

TNameChangeDlg::TNameChangeDlg(TSessionGuard& session, QWidget* parent)
    : QDialog(parent), session_(session) {
  setObjectName("TNameChangeDlg");
  setWindowTitle("Zmiana nazwy");
  E_Name = new QLineEdit(this);
  E_Name->setObjectName("E_Name");
  E_Name->setMinimumWidth(E_Name->fontMetrics().horizontalAdvance(QString(30, 'x')));
  E_SName = new QLineEdit(this);
  E_SName->setObjectName("E_SName");
  // The limit also cuts text set by code, so a longer short name filled in by the caller loses
  // everything after 16 characters.
  E_SName->setMaxLength(kShortNameLength);
  CB_Unit = new QComboBox(this);
  CB_Unit->setObjectName("CB_Unit");
  CB_Unit->setEditable(true);
  // Enter must not add typed text to the list, or Unit() would then accept it as an entry.
  CB_Unit->setInsertPolicy(QComboBox::NoInsert);
  CB_Unit->addItems({"brak", QString::fromUtf8("°C"), "%", "Pa"});
  LUnit = new QLabel("Jednostka:", this);
  LUnit->setObjectName("LUnit");

  auto* fields = new QFormLayout;
  fields->addRow("Nazwa:", E_Name);
  fields->addRow(QString::fromUtf8("Skrócona nazwa:"), E_SName);
  fields->addRow(LUnit, CB_Unit);

  const TDialogButtons buttons = MakeDialogButtons(this);
  OkButton = buttons.Ok;
  CancelButton = buttons.Cancel;
  DefaultsButton = new QPushButton(QString::fromUtf8("Domyślne"), this);
  DefaultsButton->setObjectName("B_Defaults");
  DefaultsButton->setAutoDefault(false);
  buttons.Row->insertWidget(0, DefaultsButton);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(DefaultsButton, &QPushButton::clicked, this, [this] { done(Defaults); });
  LayOutFieldsDialog(this, fields, buttons);
}

void TNameChangeDlg::ShowUnit(const QString& unit) {
  // Both an empty unit and one not found (-1) end at entry 0, "brak".
  const int entry = unit.isEmpty() ? 0 : CB_Unit->findText(unit, Qt::MatchExactly);
  CB_Unit->setCurrentIndex(entry < 0 ? 0 : entry);
  CB_Unit->setEditText(CB_Unit->itemText(CB_Unit->currentIndex()));
}

QString TNameChangeDlg::Unit() const {
  // Looked up by the text, not the current index, since the operator may have typed it: "Pa" gives
  // entry 3, while "brak" (0) and unknown text (-1) both give an empty unit.
  const int entry = CB_Unit->findText(CB_Unit->currentText(), Qt::MatchExactly);
  return entry > 0 ? CB_Unit->itemText(entry) : QString();
}

void TNameChangeDlg::SetUnitEnabled(bool enabled) {
  LUnit->setEnabled(enabled);
  CB_Unit->setEnabled(enabled);
}

void TNameChangeDlg::showEvent(QShowEvent* event) {
  const bool allowed = session_.CurrentRights() > 1;
  OkButton->setEnabled(allowed);
  OkButton->setDefault(allowed);
  // The dialog can be shown more than once; the endsWith test keeps the suffix from being added
  // again.
  if (!allowed && !windowTitle().endsWith(kNoRights)) setWindowTitle(windowTitle() + kNoRights);
  QDialog::showEvent(event);
}

}  // namespace scopera
