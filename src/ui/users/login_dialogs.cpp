/*
 * Runs the three dialogs modally and returns what was typed through the out parameters, which are
 * written only when the dialog was accepted. Each dialog is created on first use and kept for
 * later calls.
 */
#include "login_dialogs.h"

#include <QLineEdit>

#include "kit/prompts.h"
#include "users/change_password_dialog.h"
#include "users/login_dialog.h"
#include "users/password_dialog.h"

namespace scopera {

TWidgetLoginDialogs::TWidgetLoginDialogs(QWidget* parent, TOperatorPrompts* prompts)
    : ownPrompts_(std::make_unique<TMessageBoxPrompts>(parent)), parent_(parent) {
  SetPrompts(prompts);
}

// An existing change dialog holds its own pointer to the prompts and must be told; one created
// later gets prompts_ in ChangePswdDlg.
void TWidgetLoginDialogs::SetPrompts(TOperatorPrompts* prompts) {
  prompts_ = prompts ? prompts : ownPrompts_.get();
  if (change_) change_->SetPrompts(*prompts_);
}

// A dialog that went with its parent has left a null pointer, and deleting null does nothing.
TWidgetLoginDialogs::~TWidgetLoginDialogs() {
  delete login_.data();
  delete password_.data();
  delete change_.data();
}

TLoginDlg* TWidgetLoginDialogs::LoginDlg() {
  if (!login_) login_ = new TLoginDlg(parent_);
  return login_;
}

TPswdDlg* TWidgetLoginDialogs::PswdDlg() {
  if (!password_) password_ = new TPswdDlg(parent_);
  return password_;
}

TChangePswdDlg* TWidgetLoginDialogs::ChangePswdDlg() {
  if (!change_) change_ = new TChangePswdDlg(*prompts_, parent_);
  return change_;
}

bool TWidgetLoginDialogs::AskLogin(QString* login, QString* password) {
  TLoginDlg* dialog = LoginDlg();
  // An empty login leaves the text from the last showing in place.
  if (!login->isEmpty()) dialog->EUser->setText(*login);
  const bool ok = dialog->exec() == QDialog::Accepted;
  if (ok) {
    *login = dialog->EUser->text();
    *password = dialog->EPswd->text();
  }
  // Nothing typed stays behind in a hidden window.
  dialog->EPswd->clear();
  return ok;
}

bool TWidgetLoginDialogs::AskPassword(QString* password) {
  TPswdDlg* dialog = PswdDlg();
  const bool ok = dialog->exec() == QDialog::Accepted;
  if (ok) *password = dialog->EPswd->text();
  dialog->EPswd->clear();
  return ok;
}

// No field is cleared here: the dialog does that itself on OK and on reject.
bool TWidgetLoginDialogs::AskNewPassword(QString* current, QString* fresh) {
  TChangePswdDlg* dialog = ChangePswdDlg();
  if (dialog->exec() != QDialog::Accepted) return false;
  dialog->TakeTexts(current, fresh);
  return true;
}

}  // namespace scopera
