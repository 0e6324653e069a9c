#pragma once

#include <QPointer>
#include <memory>

#include "users/session.h"

class QWidget;

namespace scopera {

class TChangePswdDlg;
class TLoginDlg;
class TOperatorPrompts;
class TPswdDlg;

// The session's dialogs as modal windows over `parent`. The login and password dialogs live as
// long as this object, so the login field keeps its last text between showings.
class TWidgetLoginDialogs : public TLoginDialogs {
 public:
  // `prompts` shows the warnings of "Zmień hasło"; without one they are message boxes.
  explicit TWidgetLoginDialogs(QWidget* parent = nullptr, TOperatorPrompts* prompts = nullptr);
  ~TWidgetLoginDialogs() override;
  TWidgetLoginDialogs(const TWidgetLoginDialogs&) = delete;
  TWidgetLoginDialogs& operator=(const TWidgetLoginDialogs&) = delete;

  // Shows "Logowanie" with `login` in the login field when one is given; the password field
  // always starts empty. The session asks only when no remembered credentials log in.
  bool AskLogin(QString* login, QString* password) override;
  bool AskPassword(QString* password) override;
  bool AskNewPassword(QString* current, QString* fresh) override;

  // Where the warnings of "Zmień hasło" go from now on; null: back to message boxes.
  void SetPrompts(TOperatorPrompts* prompts);

  // For the tests and the main window: the dialogs themselves, created on first use.
  TLoginDlg* LoginDlg();
  TPswdDlg* PswdDlg();
  TChangePswdDlg* ChangePswdDlg();

 private:
  std::unique_ptr<TOperatorPrompts> ownPrompts_;
  TOperatorPrompts* prompts_;
  QPointer<QWidget> parent_;
  // Owned here; a parent that goes first takes them along, and the pointers turn null.
  QPointer<TLoginDlg> login_;
  QPointer<TPswdDlg> password_;
  QPointer<TChangePswdDlg> change_;
};

}  // namespace scopera
