#include "session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "integrity/checksums.h"
#include "integrity/journal.h"
#include "platform/b64.h"
#include "platform/credential_store.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/operator_prompts.h"
#include "platform/program_folder.h"

namespace scopera {

namespace {
const QString kLoginLogChecksum = "LHFCRC";
const QString kRememberedLogin = "SU";
const QString kRememberedPassword = "SP";

// One record of data.dsl: user index (-1 for a failed attempt), filler, time, event, filler.
struct TLoginLogRecord {
  int32_t UserIndex;
  uint8_t Filler1[4];
  double Time;
  uint8_t Event;
  uint8_t Filler2[7];
};
static_assert(sizeof(TLoginLogRecord) == 24, "a login log record is 24 bytes");
static_assert(offsetof(TLoginLogRecord, Time) == 8);
static_assert(offsetof(TLoginLogRecord, Event) == 16);
}  // namespace

QString ValidateNewPassword(const QString& fresh, const QString& confirmation) {
  if (fresh.size() < 3) return QString::fromUtf8("Podane hasło jest za krótkie (min 3 znaki)");
  if (fresh != confirmation) return QString::fromUtf8("Podane hasła różnią się.");
  return QString();
}

TSession::TSession(TIniFile& mainCfg, TOperatorPrompts& prompts, TLoginDialogs& dialogs,
                   TCredentialStore& credentials)
    : cfg_(mainCfg), prompts_(prompts), dialogs_(dialogs), credentials_(credentials) {}

QString TSession::LoginLogPath() {
  return ProgramFolder() + "data.dsl";
}

QString TSession::LoginCaption() const {
  return LoggedIn() ? "Wyloguj \"" + name_ + "\"" : QString("Zaloguj");
}

bool TSession::AppendLoginRecord(int32_t index, TLoginEvent event) {
  TLoginLogRecord record{};
  record.UserIndex = index;
  record.Time = Now();
  record.Event = event;
  // Who logged in when: readable by the station's user alone.
  TGuardedWrite write;
  write.OwnerOnly = true;
  return write.Append(LoginLogPath(),
                      QByteArray(reinterpret_cast<const char*>(&record), sizeof record));
}

bool TSession::AutoLogin(QString* login, QString* password) {
  if (!ProductionMode || !autoLogging_) return false;
  const std::optional<QString> user = credentials_.Read(kRememberedLogin);
  const std::optional<QString> secret = credentials_.Read(kRememberedPassword);
  if (!user || !secret || user->isEmpty() || secret->isEmpty()) return false;
  *login = *user;
  *password = *secret;
  return true;
}

void TSession::ClearState() {
  index_ = -1;
  rights_ = -1;
  name_.clear();
  login_.clear();
  password_.fill(QChar(0));
  password_.clear();
}

void TSession::LogOut() {
  AppendLoginRecord(index_, leLogout);
  if (Journal) Journal->Write(TJournalAction::Logout, QString(), QString());
  ClearState();
  if (View && View->MonitoringOn()) View->SetMonitoring(false);
}

void TSession::LogIn() {
  QString login = lastLogin_;
  QString password;
  std::optional<TUserStore::TLogin> user;
  // Remembered credentials that no longer open the account (changed, locked or expired by the
  // administrator) are logged as a failed login and the dialog is shown: otherwise nobody could
  // log in again, not even to switch the automatic login off.
  bool automatic = false;
  if (AutoLogin(&login, &password)) {
    user = Users.Authenticate(login, password);
    if (!user) AppendLoginRecord(-1, leLogin);
    automatic = user.has_value();
  }
  if (!user) {
    if (!dialogs_.AskLogin(&login, &password)) return;
    user = Users.Authenticate(login, password);
  }
  lastLogin_ = login;
  if (!user) {
    prompts_.ShowError(QString::fromUtf8("Nieprawidłowy login i/lub hasło!"));
    AppendLoginRecord(-1, leLogin);
    // The operator's next try waits; the windows and the link do not.
    PumpWithoutInputFor(FailurePauseMs);
    return;
  }
  index_ = user->Index;
  name_ = user->UserName;
  login_ = user->Login;
  rights_ = user->Rights;
  password_ = password;
  AppendLoginRecord(index_, leLogin);
  if (Journal)
    Journal->Write(TJournalAction::Login, QString(),
                   automatic ? QString::fromUtf8("logowanie automatyczne") : QString());
  autoLogAvailable_ = true;
  // Captions, entries and rights are those of the new user before anything else happens.
  if (View) View->LoginStateChanged();
  if (View && !View->MonitoringOn()) View->SetMonitoring(true);
  if (!(ProductionMode && autoLogging_))
    prompts_.ShowInformation(QString::fromUtf8("Zalogowany użytkownik: ") + name_);
}

void TSession::LoginCommand() {
  autoLogAvailable_ = false;
  const QString path = LoginLogPath();
  CheckBeforeWrite(kLoginLogChecksum, path);
  QDir().mkpath(ProgramFolder());
  const bool wasLoggedIn = LoggedIn();
  const int recordsBefore = int(QFileInfo(path).size());
  if (wasLoggedIn)
    LogOut();
  else
    LogIn();
  // A cancelled login dialog writes nothing and leaves the checksum alone.
  if (QFileInfo(path).size() != recordsBefore || wasLoggedIn)
    StoreChecksumAfterWrite(kLoginLogChecksum, path);
  if (View) View->LoginStateChanged();
}

bool TSession::ConfirmWithPassword() {
  if (!LoggedIn()) {
    if (!prompts_.AskOkCancel(
            QString::fromUtf8("Operacja wymaga uwierzytelnienia!\r\nMusisz się zalogować")))
      return false;
    LoginCommand();
  }
  QString typed;
  const bool confirmed = dialogs_.AskPassword(&typed) && LoggedIn() && typed == password_;
  typed.fill(QChar(0));
  return confirmed;
}

void TSession::ChangePasswordCommand() {
  if (!LoggedIn()) return;
  QString current, fresh;
  if (dialogs_.AskNewPassword(&current, &fresh) && current == password_ &&
      Users.ChangePassword(index_, current, fresh, rights_)) {
    password_ = fresh;
    if (Journal) Journal->Write(TJournalAction::PasswordChange, QString(), QString());
    // A remembered password would otherwise fail the next automatic login.
    if (autoLogging_) credentials_.Write(kRememberedPassword, fresh);
  }
  current.fill(QChar(0));
  fresh.fill(QChar(0));
}

void TSession::RestoreAutoLogging() {
  autoLogging_ = ProductionMode && cfg_.ReadBool("IU", "AutoLogging", false);
}

void TSession::SetAutoLogging(bool on) {
  autoLogging_ = on;
  cfg_.WriteBool("IU", "AutoLogging", on);
  if (!on) {
    credentials_.RemoveAll();
  } else if (LoggedIn()) {
    credentials_.Write(kRememberedLogin, FromB64(login_));
    credentials_.Write(kRememberedPassword, password_);
  }
}

}  // namespace scopera
