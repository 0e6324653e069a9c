// Logging in and out, the login log, automatic login, password confirmation and the change of
// one's own password.

#include "users/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <deque>
#include <functional>

#include "integrity/checksums.h"
#include "platform/b64.h"
#include "platform/credential_store.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "platform/registry_store.h"
#include "support/cheap_passwords.h"
#include "support/fakes.h"
#include "core/crc_oracle.h"
#include "support/link_rig.h"
#include "support/temp_home.h"
#include "support/test_text.h"

namespace scopera {
namespace {

// Drives TSession through its commands with scripted answers, then checks what they leave behind:
// the session's state, the message boxes, the view, the binary login log, the registry and the
// settings file. The fixture joins one session to a temporary home, queued dialog answers and a
// recording view, and adds two accounts. LoginCommand is a toggle, so the order of calls matters:
// with nobody logged in it tries to log in, otherwise it logs out. Further sessions built on the
// same fixture objects see the same accounts and settings, as a restarted program would. The last
// test ties a session to the link's controller instead.
const TDateTime kFarFuture = 80000;
// The key with the remembered login ("SU") and password ("SP"). The tests read, plant and delete
// these values directly, so a change of the names or the stored form has to be made here too.
const QString kProd = "SOFTWARE\\KVR Scopera\\PROD";

// Plays the person at the dialogs. Login and password answers are taken from the front of their
// queues, and an empty queue acts as Cancel, so a test that queues too little sees a refusal and
// does not hang.
class ScriptedDialogs : public TLoginDialogs {
 public:
  struct Login {
    bool ok;
    QString login, password;
  };
  bool AskLogin(QString* login, QString* password) override {
    // Counted before the queue is looked at, so a dialog that ends in Cancel counts too. A count
    // of 0 therefore proves that no dialog was opened.
    ++LoginAsked;
    // Has to be read before the answer overwrites it: on entry it holds the text the session puts
    // in the login field.
    ShownLogin = *login;
    if (Logins.empty()) return false;
    // A copy, because a reference to the front element would dangle after pop_front.
    const Login next = Logins.front();
    Logins.pop_front();
    *login = next.login;
    *password = next.password;
    // The texts are handed over even when ok is false, so a test can cancel with valid credentials
    // and see that the session ignores them.
    return next.ok;
  }
  bool AskPassword(QString* password) override {
    ++PasswordAsked;
    if (Passwords.empty()) return false;
    *password = Passwords.front();
    Passwords.pop_front();
    return true;
  }
  // Not a queue, unlike the two dialogs above: the same texts are returned on each call until a
  // test changes them.
  bool AskNewPassword(QString* current, QString* fresh) override {
    *current = Current;
    *fresh = Fresh;
    return NewPasswordOk;
  }
  std::deque<Login> Logins;
  std::deque<QString> Passwords;
  QString Current, Fresh, ShownLogin;
  bool NewPasswordOk = true;
  int LoginAsked = 0, PasswordAsked = 0;
};

// Stands in for the window. Monitoring is a plain flag that the session sets and can read back,
// and Changes counts the notifications, which lets a test tell what came before what.
class RecordingView : public TSessionView {
 public:
  void LoginStateChanged() override { ++Changes; }
  bool MonitoringOn() const override { return Monitoring; }
  void SetMonitoring(bool on) override { Monitoring = on; }
  int Changes = 0;
  bool Monitoring = false;
};

// One decoded record of the login log. The index is that of the user, or -1 for a failed attempt;
// the event is 0 for an attempt to log in and 1 for a logout.
struct LoginRecord {
  int32_t index;
  double time;
  int event;
};

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    session.View = &view;
    session.FailurePauseMs = 0;
    // The order of adding gives the indexes: Jan is user 0 and Szef user 1. Tests rely on it when
    // they compare CurrentUserIndex or the log, and when they change the password of user 0.
    ASSERT_TRUE(session.Users.AddUser("Jan", "jan", "tajne", 1, kFarFuture));
    ASSERT_TRUE(
        session.Users.AddUser("Szef", "szef", "admin1", 2 | kAdministratorBits, kFarFuture));
  }

  // Splits data.dsl into records of 24 bytes: the index at 0, the time at 8, the event at 16. An
  // incomplete tail is left out, so 72 bytes give three records and 80 bytes give three as well.
  std::vector<LoginRecord> LoginLog() const {
    std::vector<LoginRecord> records;
    const QByteArray bytes = home.ReadFile("data.dsl");
    for (int at = 0; at + 24 <= bytes.size(); at += 24) {
      LoginRecord r;
      // Copied with memcpy because the buffer promises no alignment for an int32_t or a double.
      // The values are taken in the byte order of the machine.
      memcpy(&r.index, bytes.constData() + at, 4);
      memcpy(&r.time, bytes.constData() + at + 8, 8);
      r.event = uchar(bytes[at + 16]);
      // The gaps, bytes 4 to 7 and 17 to 23, must be zero, so stray memory written as padding
      // would show here. EXPECT is used because ASSERT cannot stand in a function that returns a
      // value.
      EXPECT_EQ(bytes.mid(at + 4, 4), QByteArray(4, '\0'));
      EXPECT_EQ(bytes.mid(at + 17, 7), QByteArray(7, '\0'));
      records.push_back(r);
    }
    return records;
  }

  // For use while nobody is logged in. Otherwise the command logs out and the queued answer stays
  // behind for the next login dialog.
  void LogIn(const QString& login, const QString& password) {
    dialogs.Logins.push_back({true, login, password});
    session.LoginCommand();
  }

  // Members are built from top to bottom and destroyed in reverse. The home comes first, so it
  // outlives everything after it, and the session comes last because it works with the four
  // objects passed to its constructor.
  testing::TempHome home;
  testing::CheapPasswordVerifiers cheapPasswords;
  TIniFile cfg{LibraryDir() + "Main.cfg"};
  testing::ScriptedPrompts prompts;
  ScriptedDialogs dialogs;
  TCredentialStore credentials;
  RecordingView view;
  TSession session{cfg, prompts, dialogs, credentials};
};

TEST_F(Session, LoginLogoutAndAFailedAttemptAreLogged) {
  // Taken before the first command, so that the times in the log can be bracketed between this
  // moment and the end of the test.
  const TDateTime before = Now();
  LogIn("jan", "tajne");
  EXPECT_TRUE(session.LoggedIn());
  EXPECT_EQ(session.CurrentUserIndex(), 0);
  EXPECT_EQ(session.CurrentRights(), 1);
  EXPECT_EQ(session.CurrentUserName(), "Jan");
  EXPECT_EQ(session.LoginCaption(), "Wyloguj \"Jan\"");
  EXPECT_EQ(prompts.Infos, QStringList{QString::fromUtf8("Zalogowany użytkownik: Jan")});
  EXPECT_TRUE(view.Monitoring) << "logging in starts monitoring";
  EXPECT_TRUE(session.AutoLogAvailable());

  session.LoginCommand();  // logs Jan out
  EXPECT_FALSE(session.LoggedIn());
  EXPECT_EQ(session.CurrentRights(), -1);
  EXPECT_EQ(session.CurrentUserIndex(), -1);
  EXPECT_EQ(session.LoginCaption(), "Zaloguj");
  EXPECT_FALSE(view.Monitoring) << "logging out stops it";
  EXPECT_FALSE(session.AutoLogAvailable());

  LogIn("jan", "zle");
  EXPECT_FALSE(session.LoggedIn());
  EXPECT_EQ(prompts.Errors, QStringList{"Nieprawidłowy login i/lub hasło!"});

  const auto log = LoginLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].index, 0);
  EXPECT_EQ(log[0].event, 0);
  EXPECT_EQ(log[1].index, 0) << "the logout names who logs out";
  EXPECT_EQ(log[1].event, 1);
  EXPECT_EQ(log[2].index, -1) << "a failed attempt";
  EXPECT_EQ(log[2].event, 0);
  EXPECT_GE(log[0].time, before - 1e-9);
  EXPECT_LE(log[2].time, Now() + 1e-9);
  EXPECT_TRUE(VerifyChecksum("LHFCRC", TSession::LoginLogPath()));
  // The login counts 2, the logout 1 and the failed attempt 1.
  EXPECT_EQ(view.Changes, 4) << "each command, and the login once more before its greeting";
}

// A failed login holds the station for at least a second, which slows down guessing at it; the
// fixture's session skips the pause, this one has it as the station does.
TEST_F(Session, AFailedLoginPausesForASecond) {
  TSession station{cfg, prompts, dialogs, credentials};
  dialogs.Logins.push_back({true, "jan", "zle"});
  QElapsedTimer clock;
  clock.start();
  bool timerRan = false;  // the link's timers and the windows go on meanwhile
  // Nothing else in this test runs an event loop before the check, so the timer can fire only if
  // the pause itself handles events. A plain sleep would pass the time check but leave timerRan
  // false.
  QTimer::singleShot(100, [&] { timerRan = true; });
  station.LoginCommand();
  EXPECT_GE(clock.elapsed(), 1000);
  EXPECT_TRUE(timerRan) << "the pause froze the event loop";
  EXPECT_FALSE(station.LoggedIn());
  EXPECT_EQ(prompts.Errors, QStringList{"Nieprawidłowy login i/lub hasło!"});
}

// Who logged in when is the station user's alone, and its checksum follows every record.
TEST_F(Session, LoginLogIsOwnerOnlyAndItsChecksumFollowsEveryRecord) {  // #12
  StoreChecksum("LHFCRC", TSession::LoginLogPath());  // as the first run leaves it
  // With an empty mask the file gets exactly the mode it is created with, so the 0600 checked
  // below cannot come from a strict mask in the environment. The loop uses only EXPECT, which does
  // not return early, so the old mask is put back even after a failed check.
  const mode_t oldMask = ::umask(0);
  // Each round adds three records, a login, a logout and a failed attempt, which makes 9 in all.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    LogIn("jan", "tajne");
    session.LoginCommand();
    LogIn("jan", "zle");
    // Compared inside the loop: a checksum stored only when the file is created would no longer
    // match once the log grows.
    EXPECT_EQ(TRegistryStore().ReadString("SOFTWARE\\KVR Scopera\\DAT", "TEhGQ1JD"),
              testing::StoredCrcText(home.ReadFile("data.dsl")));
  }
  ::umask(oldMask);
  EXPECT_EQ(LoginLog().size(), 9u);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(TSession::LoginLogPath()).constData(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Session, CancelledLoginWritesNothing) {
  // The credentials are valid, so only the false flag can keep the session logged out.
  dialogs.Logins.push_back({false, "jan", "tajne"});
  session.LoginCommand();
  EXPECT_FALSE(session.LoggedIn());
  EXPECT_TRUE(LoginLog().empty());
  EXPECT_FALSE(VerifyChecksum("LHFCRC", TSession::LoginLogPath())) << "no checksum stored";
}

TEST_F(Session, TheLoginFieldKeepsItsLastText) {
  LogIn("jan", "zle");
  // This dialog is opened only to capture the text it is given, then cancelled. The text comes
  // from a failed attempt, so it is kept whether or not the login succeeds.
  dialogs.Logins.push_back({false, "", ""});
  session.LoginCommand();
  EXPECT_EQ(dialogs.ShownLogin, "jan");
}

TEST_F(Session, ConfirmationChecksThePasswordOfTheLoggedInUser) {
  LogIn("jan", "tajne");
  // Each confirmation takes one answer: the first is Jan's password, the second is not.
  dialogs.Passwords = {"tajne", "inne"};
  EXPECT_TRUE(session.ConfirmWithPassword());
  EXPECT_FALSE(session.ConfirmWithPassword());
  dialogs.Passwords.clear();
  EXPECT_FALSE(session.ConfirmWithPassword()) << "the dialog cancelled";
}

// Three ways through the same question: refusing it, accepting it but cancelling the login, and
// logging in as somebody else, who is then the current user.
TEST_F(Session, AfterALogoutConfirmationAsksForALoginFirst) {
  LogIn("jan", "tajne");
  session.LoginCommand();     // logout
  prompts.Answers = {false};  // Cancel
  EXPECT_FALSE(session.ConfirmWithPassword());
  EXPECT_EQ(prompts.Questions.last(), "Operacja wymaga uwierzytelnienia!\r\nMusisz się zalogować");
  EXPECT_EQ(dialogs.PasswordAsked, 0);

  prompts.Answers = {true};  // OK, but the login dialog is cancelled
  dialogs.Logins.push_back({false, "", ""});
  // Jan's correct password, queued so that a session still checking against the user who logged
  // out would wrongly confirm.
  dialogs.Passwords = {"tajne"};
  EXPECT_FALSE(session.ConfirmWithPassword()) << "the old user's password is not accepted";

  prompts.Answers = {true};
  dialogs.Logins.push_back({true, "szef", "admin1"});
  // Assigning replaces the queue, so an answer left from the step before cannot be taken here.
  dialogs.Passwords = {"admin1"};
  EXPECT_TRUE(session.ConfirmWithPassword());
  EXPECT_EQ(session.CurrentUserName(), "Szef");
}

TEST_F(Session, AutomaticLoginUsesTheRememberedCredentials) {
  session.ProductionMode = true;
  LogIn("szef", "admin1");
  session.SetAutoLogging(true);
  EXPECT_TRUE(cfg.ReadBool("IU", "AutoLogging", false));
  const QString storedLogin = TRegistryStore().ReadString(kProd, "SU");
  const QString storedPassword = TRegistryStore().ReadString(kProd, "SP");
  EXPECT_TRUE(storedPassword.startsWith("S:")) << "sealed, not in the clear";
  // The password is looked for as plain text and in Base64, since encoding alone would not hide
  // it; the next check searches the whole registry file, not just this value.
  EXPECT_FALSE(storedPassword.contains("admin1"));
  EXPECT_FALSE(storedPassword.contains(B64("admin1")));
  EXPECT_FALSE(home.ReadFile("registry/registry.ini").contains("admin1"));
  EXPECT_FALSE(storedLogin.isEmpty());

  // The next start of a production installation.
  TSession next(cfg, prompts, dialogs, credentials);
  // Has to be set before RestoreAutoLogging, which leaves automatic login off without it.
  next.ProductionMode = true;
  next.RestoreAutoLogging();
  ASSERT_TRUE(next.AutoLogging());
  // The login through the dialog above left its greeting and its count; both are cleared so that
  // the checks see only what the new session does.
  prompts.Infos.clear();
  dialogs.LoginAsked = 0;
  next.LoginCommand();
  EXPECT_TRUE(next.LoggedIn());
  EXPECT_EQ(next.CurrentUserName(), "Szef");
  EXPECT_EQ(dialogs.LoginAsked, 0) << "no dialog";
  EXPECT_TRUE(prompts.Infos.isEmpty()) << "no information box";

  // Without "SP" the dialog is shown instead.
  TRegistryStore().DeleteValue(kProd, "SP");
  TSession third(cfg, prompts, dialogs, credentials);
  third.ProductionMode = true;
  third.RestoreAutoLogging();
  third.LoginCommand();
  // The count was 0 after the automatic login, so this one dialog belongs to the third session. No
  // answer is queued for it; only its opening matters.
  EXPECT_EQ(dialogs.LoginAsked, 1);
}

TEST_F(Session, RememberedCredentialsThatNoLongerWorkFallBackToTheDialog) {
  session.ProductionMode = true;
  LogIn("jan", "tajne");
  session.SetAutoLogging(true);
  // Without this logout the next LoginCommand would log out instead of trying the remembered
  // password.
  session.LoginCommand();  // out
  // The administrator changes Jan's password in the meantime.
  ASSERT_TRUE(session.Users.ChangePassword(0, "", "nowe", 2 | kAdministratorBits));
  // The login and logout above are already in the log, so the checks below count from here.
  const size_t recordsBefore = LoginLog().size();
  dialogs.LoginAsked = 0;
  // One command makes two attempts: the remembered "tajne" fails and is logged with -1, then the
  // dialog opens and its "nowe" succeeds with index 0. Hence two new records.
  LogIn("jan", "nowe");
  EXPECT_EQ(dialogs.LoginAsked, 1);
  EXPECT_EQ(session.CurrentUserName(), "Jan");
  const std::vector<LoginRecord> log = LoginLog();
  ASSERT_EQ(log.size(), recordsBefore + 2);
  EXPECT_EQ(log[recordsBefore].index, -1) << "the remembered password failed";
  EXPECT_EQ(log[recordsBefore + 1].index, 0);
  EXPECT_TRUE(prompts.Errors.isEmpty()) << "no error box for the automatic attempt";
}

TEST_F(Session, TheWindowShowsTheNewUserBeforeTheGreeting) {
  // Starts at -1 so that a greeting that never came can be told from one that came before any
  // notification, which would give 0.
  int changesAtGreeting = -1;
  // Runs the hook at the moment the box would appear, then records the text as the base class
  // does.
  struct GreetingPrompts : testing::ScriptedPrompts {
    std::function<void()> OnInfo;
    void ShowInformation(const QString& text) override {
      if (OnInfo) OnInfo();
      ScriptedPrompts::ShowInformation(text);
    }
  } greeting;
  greeting.OnInfo = [&] { changesAtGreeting = view.Changes; };
  TSession greeted(cfg, greeting, dialogs, credentials);
  greeted.View = &view;
  dialogs.Logins.push_back({true, "jan", "tajne"});
  greeted.LoginCommand();
  EXPECT_EQ(changesAtGreeting, 1);
  EXPECT_TRUE(view.Monitoring);
}

TEST_F(Session, SwitchingAutomaticLoginOffForgetsTheCredentials) {
  session.ProductionMode = true;
  LogIn("jan", "tajne");
  session.SetAutoLogging(true);
  // Makes sure there is something to forget; otherwise the check after switching off would pass on
  // a key that never existed.
  ASSERT_TRUE(TRegistryStore().KeyExists(kProd));
  session.SetAutoLogging(false);
  EXPECT_FALSE(TRegistryStore().KeyExists(kProd));
  // The default is true, so a missing entry would fail: the setting has to be written as false,
  // not merely removed.
  EXPECT_FALSE(cfg.ReadBool("IU", "AutoLogging", true));
}

TEST_F(Session, OlderRememberedCredentialsAreStillRead) {
  // Plants credentials in plain Base64, without the "S:" that marks a sealed value. They must
  // still log Jan in, and reading them replaces the password by its sealed form.
  TRegistryStore().WriteString(kProd, "SU", B64("jan"));
  TRegistryStore().WriteString(kProd, "SP", B64("tajne"));
  cfg.WriteBool("IU", "AutoLogging", true);
  session.ProductionMode = true;
  session.RestoreAutoLogging();
  session.LoginCommand();
  EXPECT_EQ(session.CurrentUserName(), "Jan");
  EXPECT_EQ(dialogs.LoginAsked, 0);
  EXPECT_TRUE(TRegistryStore().ReadString(kProd, "SP").startsWith("S:")) << "sealed once read";
  // Searches the whole file, so a copy of the old value left under another name would be found
  // too.
  EXPECT_FALSE(home.ReadFile("registry/registry.ini").contains(B64("tajne").toLatin1()));
}

// The stored state is the same as in the test before; only ProductionMode is left unset, so it
// alone decides between the automatic login and the dialog.
TEST_F(Session, AutomaticLoginNeedsTheProductionSwitch) {
  TRegistryStore().WriteString(kProd, "SU", B64("jan"));
  TRegistryStore().WriteString(kProd, "SP", B64("tajne"));
  cfg.WriteBool("IU", "AutoLogging", true);
  session.RestoreAutoLogging();
  EXPECT_FALSE(session.AutoLogging());
  session.LoginCommand();
  EXPECT_EQ(dialogs.LoginAsked, 1);
}

TEST_F(Session, ChangingOnesOwnPassword) {
  // An empty warning means the password is accepted. Three characters are enough, as "abc" shows,
  // and the pair "ab" fails on length although both texts agree.
  struct Case {
    const char* fresh;
    const char* confirmation;
    const char* warning;
  } checks[] = {
      {"ab", "ab", "Podane hasło jest za krótkie (min 3 znaki)"},
      {"abc", "abd", "Podane hasła różnią się."},
      {"abc", "abc", ""},
  };
  for (const auto& c : checks)
    EXPECT_EQ(ValidateNewPassword(c.fresh, c.confirmation), QString::fromUtf8(c.warning));

  LogIn("jan", "tajne");
  // Fresh keeps its value for the second attempt, so the two attempts differ only in the current
  // password.
  dialogs.Current = "zle";
  dialogs.Fresh = "nowe1";
  session.ChangePasswordCommand();
  EXPECT_TRUE(session.Users.Authenticate("jan", "tajne"))
      << "a wrong current password changes nothing";
  EXPECT_TRUE(prompts.Errors.isEmpty()) << "and says nothing";

  dialogs.Current = "tajne";
  session.ChangePasswordCommand();
  EXPECT_TRUE(session.Users.Authenticate("jan", "nowe1"));
  // The login was made with "tajne", so a session that compared with the password typed at login
  // would refuse this one.
  dialogs.Passwords = {"nowe1"};
  EXPECT_TRUE(session.ConfirmWithPassword()) << "confirmation follows the new password";
}

// The link asks the session for rights and confirmation, and records the reset.
TEST(SessionAndLink, SwitchingAndResettingFollowTheLoggedInUser) {
  testing::LinkRig rig;
  testing::ScriptedPrompts prompts;
  ScriptedDialogs dialogs;
  TCredentialStore credentials;
  TSession session(rig.Cfg, prompts, dialogs, credentials);
  session.FailurePauseMs = 0;
  // The two accounts differ in rights: Gosc has 0 and is refused both commands, Jan has 1 and may
  // use them.
  ASSERT_TRUE(session.Users.AddUser("Gosc", "gosc", "gosc1", 0, kFarFuture));
  ASSERT_TRUE(session.Users.AddUser("Jan", "jan", "tajne", 1, kFarFuture));
  rig.Controller->Session = &session;
  rig.Controller->Prompts = &prompts;
  TKVRDevice* device = rig.Controller->AddDevice(5);

  dialogs.Logins.push_back({true, "gosc", "gosc1"});
  session.LoginCommand();
  rig.Controller->SwitchDevice(device, true);
  rig.Controller->ResetAlarms(device, 0);
  // Both commands are refused before anything is queued, and each refusal shows its own error,
  // hence the count of 2 below.
  EXPECT_EQ(rig.Controller->QueueLength(), 0);
  EXPECT_EQ(prompts.Errors.count("Nie masz wystarczających uprawnień!"), 2);

  session.LoginCommand();  // out
  dialogs.Logins.push_back({true, "jan", "tajne"});
  session.LoginCommand();
  rig.Controller->SwitchDevice(device, true);
  dialogs.Passwords = {"tajne"};
  rig.Controller->ResetAlarms(device, 0x10);
  // One command from the switch and one from the confirmed reset.
  EXPECT_EQ(rig.Controller->QueueLength(), 2);
  ASSERT_EQ(rig.Alarms.Resets.size(), 1u);
  EXPECT_EQ(rig.Alarms.Resets[0].second, 0x10u);
  dialogs.Passwords = {"zle"};
  rig.Controller->ResetAlarms(device, 0);
  EXPECT_EQ(rig.Controller->QueueLength(), 2) << "a wrong password sends nothing";

  // Nobody logged in: the confirmation lets somebody log in, who needs the right too.
  session.LoginCommand();  // out
  prompts.Errors.clear();
  // Gosc logs in with a correct password while confirming. The rights must be checked against the
  // user who is logged in afterwards, so the queue stays at 2, the recorded resets at 1, and one
  // error appears.
  dialogs.Logins.push_back({true, "gosc", "gosc1"});
  dialogs.Passwords = {"gosc1"};
  rig.Controller->ResetAlarms(device, 0x20);
  EXPECT_EQ(session.CurrentUserName(), "Gosc");
  EXPECT_EQ(rig.Controller->QueueLength(), 2) << "no reset by a user without the right";
  EXPECT_EQ(rig.Alarms.Resets.size(), 1u);
  EXPECT_EQ(prompts.Errors.count("Nie masz wystarczających uprawnień!"), 1);
}

}  // namespace
}  // namespace scopera
