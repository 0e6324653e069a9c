/*
 * Lets the operator type or browse for the siren sound file. The line edit is the only place the
 * path is held: SetSirenFile fills it, the browse button overwrites it, and both the OK check and
 * SirenFile read it.
 */
#include "media_files_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "kit/dialog_buttons.h"

namespace scopera {

TMMFilesDlg::TMMFilesDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TMMFilesDlg");
  setWindowTitle("Pliki multimedialne");
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Syrena:", this), 0, 0);
  E_SirenFile = new QLineEdit(this);
  E_SirenFile->setMinimumWidth(320);
  grid->addWidget(E_SirenFile, 0, 1);
  Button1 = new QPushButton("...", this);
  Button1->setFixedWidth(32);
  grid->addWidget(Button1, 0, 2);
  const TDialogButtons buttons = MakeDialogButtons(this);
  OKBtn = buttons.Ok;
  CancelBtn = buttons.Cancel;
  grid->addLayout(buttons.Row, 1, 0, 1, 3);
  // OK goes to the dialog's own check instead of straight to accept, so a wrong name can keep the
  // window open.
  connect(OKBtn, &QPushButton::clicked, this, &TMMFilesDlg::OKBtnClick);
  connect(Button1, &QPushButton::clicked, this, &TMMFilesDlg::Button1Click);
}

void TMMFilesDlg::SetSirenFile(const QString& path) {
  E_SirenFile->setText(path);
}

QString TMMFilesDlg::SirenFile() const {
  return E_SirenFile->text();
}

// A name that is neither empty nor an existing file keeps the dialog open, without a word.
void TMMFilesDlg::OKBtnClick() {
  const QString path = SirenFile();
  // isFile is false for a directory, so a folder's path does not pass either.
  if (path.isEmpty() || QFileInfo(path).isFile()) accept();
}

void TMMFilesDlg::Button1Click() {
  const QString path = QFileDialog::getOpenFileName(this, "Open multimedia file", SirenFile());
  // A cancelled file dialog returns an empty string; the path already entered then stays.
  if (!path.isEmpty()) E_SirenFile->setText(path);
}

}  // namespace scopera
