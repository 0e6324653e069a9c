#pragma once

#include <QString>

#include <cstdint>

#include "users/session_guard.h"
#include "users/user_store.h"

namespace scopera {

class TCredentialStore;
class TIniFile;
class TJournal;
class TOperatorPrompts;

// The dialogs of logging in, as the session needs them; the UI shows them, tests script them.
class TLoginDialogs {
 public:
  virtual ~TLoginDialogs() = default;
  // "Logowanie", filled with `login` and `password` when they are given. False on "Anuluj".
  virtual bool AskLogin(QString* login, QString* password) = 0;
  // "Potwierdź hasłem". False on "Anuluj".
  virtual bool AskPassword(QString* password) = 0;
  // "Zmień hasło", after its own checks (ValidateNewPassword). False on "Anuluj".
  virtual bool AskNewPassword(QString* current, QString* fresh) = 0;
};

// What the main window does when somebody logs in or out.
class TSessionView {
 public:
  virtual ~TSessionView() = default;
  // Captions, the entries that need a login, the service window and the enabling by rights;
  // the window reads the session's state.
  virtual void LoginStateChanged() = 0;
  virtual bool MonitoringOn() const = 0;
  virtual void SetMonitoring(bool on) = 0;
};

// The warning the password dialog shows for a new password, or empty when it is acceptable.
QString ValidateNewPassword(const QString& fresh, const QString& confirmation);

// One user at a time: the logged-in state, the login command with its login log data.dsl,
// the automatic login of production installations and the password confirmation.
class TSession : public TSessionGuard {
 public:
  TSession(TIniFile& mainCfg, TOperatorPrompts& prompts, TLoginDialogs& dialogs,
           TCredentialStore& credentials);

  int CurrentRights() const override { return rights_; }
  int CurrentUserIndex() const override { return index_; }
  QString CurrentUserName() const override { return name_; }
  bool ConfirmWithPassword() override;
  // The logged-in user's own account changed: rights and name as it now holds them; locked, it
  // logs the user out.
  void AccountChanged(int index) override;

  bool LoggedIn() const { return !name_.isEmpty(); }
  bool Administrator() const { return IsAdministrator(rights_); }
  // "Zaloguj", or "Wyloguj "<name>"" while somebody is logged in.
  QString LoginCaption() const;

  // The login command: logs the current user out, or somebody in.
  void LoginCommand();
  // "Zmień hasło".
  void ChangePasswordCommand();

  // The "Automatyczne logowanie" switch (shown with the "prod" switch only).
  bool AutoLogging() const { return autoLogging_; }
  void SetAutoLogging(bool on);
  bool AutoLogAvailable() const { return autoLogAvailable_; }  // enabled after a login
  // At start-up with the "prod" switch: the switch as Main.cfg left it.
  void RestoreAutoLogging();

  static QString LoginLogPath();

  bool ProductionMode = false;
  TSessionView* View = nullptr;
  TJournal* Journal = nullptr;  // logins, logouts and password changes
  TUserStore Users;
  int FailurePauseMs = 1000;  // after a failed login; slows down guessing at the station

 private:
  enum TLoginEvent : uint8_t { leLogin = 0, leLogout = 1 };
  bool AppendLoginRecord(int32_t index, TLoginEvent event);
  bool AutoLogin(QString* login, QString* password);
  void LogOut();
  void LogIn();
  void ClearState();

  TIniFile& cfg_;
  TOperatorPrompts& prompts_;
  TLoginDialogs& dialogs_;
  TCredentialStore& credentials_;
  int index_ = -1;
  QString name_;
  QString login_;     // B64 of the login as typed
  QString password_;  // as typed at login; in memory only
  int32_t rights_ = -1;
  bool autoLogging_ = false;
  bool autoLogAvailable_ = false;
  QString lastLogin_;  // the login field keeps its last text
};

}  // namespace scopera
