// The login, password confirmation and password change dialogs, and the adapter the session
// talks to.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <functional>
#include <vector>

#include "kit/prompts.h"
#include "platform/credential_store.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "support/cheap_passwords.h"
#include "support/fakes.h"
#include "support/temp_home.h"
#include "support/test_text.h"
#include "ui/modal_driver.h"
#include "users/change_password_dialog.h"
#include "users/login_dialog.h"
#include "users/login_dialogs.h"
#include "users/password_dialog.h"
#include "users/session.h"

namespace scopera {
namespace {

using testing::WhenModalShows;

// Drives the login, confirmation and change dialogs in three stages: directly through their public
// fields, through the TWidgetLoginDialogs adapter, and through a real TSession. The adapter's
// asking methods do not return until their window closes, so a test arms WhenModalShows first, and
// that callback types and presses buttons while the call waits. WarningPrompts records what the
// change dialog reports. Typed passwords are mostly compared inside EXPECT_TRUE, which on failure
// prints the expression and not the two texts.
const QString kTooShort = QString::fromUtf8("Podane hasło jest za krótkie (min 3 znaki)");
const QString kDiffer = QString::fromUtf8("Podane hasła różnią się.");

// Prompts that remember what kind of message was shown and let a test look at the dialog at
// that very moment.
class WarningPrompts : public TOperatorPrompts {
 public:
  void ShowError(const QString& text) override { Others.append(text); }
  void ShowInformation(const QString& text) override { Others.append(text); }
  void ShowWarning(const QString& text) override {
    // The text is stored before the callback runs, so a callback can already find it in Warnings.
    Warnings.append(text);
    if (OnWarning) OnWarning();
  }
  // The comma expression records the question and then answers No.
  bool AskYesNo(const QString& text) override { return Others.append(text), false; }
  bool AskOkCancel(const QString& text) override { return Others.append(text), false; }
  void SetBusyCursor(bool) override {}

  // Others takes every message that is not a warning, so an empty Others proves that a refusal
  // went through ShowWarning alone.
  QStringList Warnings, Others;
  // May stay empty. Calling an empty std::function throws, which is why ShowWarning tests it
  // first.
  std::function<void()> OnWarning;
};

// sendEvent delivers at once, so the dialog has reacted to the press before the release is sent.
// The release goes to the same widget even if the press closed its dialog, so the widget must
// outlive the press. The events carry no text; they suit keys like Enter and Escape, not typing.
void PressKey(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

// Finds the label through its buddy link, not through its position or text. Gives nullptr when no
// label points at the field, so a caller must check before using the result.
QLabel* LabelOf(QWidget* dialog, QWidget* field) {
  for (QLabel* label : dialog->findChildren<QLabel*>())
    if (label->buddy() == field) return label;
  return nullptr;
}

TEST(Dialogs, CaptionsLabelsButtonsAndMasking) {
  WarningPrompts prompts;
  TLoginDlg login;
  TPswdDlg password;
  TChangePswdDlg change(prompts);
  struct Field {
    QLineEdit* edit;
    const char* label;
    bool masked;
  };
  // The rows hold pointers into the three dialogs above, which must therefore be built before the
  // table and outlive it.
  const struct {
    const char* name;
    QDialog* dialog;
    const char* caption;
    std::vector<Field> fields;
    QPushButton* ok;
    QPushButton* cancel;
    const char* cancelText;
  } cases[] = {
      {"TLoginDlg",
       &login,
       "Logowanie",
       {{login.EUser, "Login:", false}, {login.EPswd, "Hasło:", true}},
       login.BOk,
       login.BCancel,
       "Anuluj"},
      {"TPswdDlg",
       &password,
       "Potwierdź hasłem",
       {{password.EPswd, "Wprowadź hasło:", true}},
       password.BOk,
       password.BCancel,
       "Cancel"},
      {"TChangePswdDlg",
       &change,
       "Zmień hasło",
       {{change.EPswd, "Aktualne hasło:", true},
        {change.ENewPswd, "Nowe hasło:", true},
        {change.EConfirmPswd, "Potwierdź nowe hasło:", true}},
       change.BOk,
       change.BCancel,
       "Anuluj"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.dialog->windowTitle(), QString::fromUtf8(c.caption));
    for (const Field& field : c.fields) {
      SCOPED_TRACE(field.label);
      QLabel* label = LabelOf(c.dialog, field.edit);
      // ASSERT_NE leaves the whole test here, because the next line would dereference the missing
      // label.
      ASSERT_NE(label, nullptr) << "the field has no label";
      EXPECT_EQ(label->text(), QString::fromUtf8(field.label));
      // Five characters but eight bytes in UTF-8, since ż, ó and ł take two bytes each. Five stars
      // below therefore show that characters are counted, not bytes.
      field.edit->setText(QString::fromUtf8("żółw1"));
      // What the screen shows: five stars for a masked field, never the letters.
      if (field.masked) {
        EXPECT_TRUE(field.edit->displayText() == "*****") << "the field is not masked with *";
      } else {
        EXPECT_EQ(field.edit->displayText(), QString::fromUtf8("żółw1"));
      }
      field.edit->clear();
    }
    EXPECT_EQ(c.ok->text(), "OK");
    EXPECT_TRUE(c.ok->isDefault());
    EXPECT_EQ(c.cancel->text(), c.cancelText);
    EXPECT_FALSE(c.cancel->isDefault());
    EXPECT_FALSE(c.cancel->autoDefault()) << "a focused Cancel must not take over Enter";
    // The dialog has to be on screen first. A dialog that was not shown is already invisible, and
    // its result is already Rejected (0), so the checks after Escape would prove nothing.
    c.dialog->show();
    // The line edit does not use Escape itself, so the key travels up to the dialog, which
    // rejects.
    PressKey(c.fields.back().edit, Qt::Key_Escape);
    EXPECT_FALSE(c.dialog->isVisible()) << "Escape cancels";
    EXPECT_EQ(c.dialog->result(), QDialog::Rejected);
  }
}

// Each row gets its own dialog and prompts. The rows pin the limit (two characters refused, three
// accepted) and the order of the checks: "ab" with "xy" breaks both rules and must give the length
// warning alone.
TEST(Dialogs, ChangePasswordChecksTheNewPasswordInOrder) {
  const struct {
    const char* name;
    const char* fresh;
    const char* confirmation;
    QString warning;  // empty: accepted
  } cases[] = {
      {"nothing typed", "", "", kTooShort},
      {"two characters", "ab", "ab", kTooShort},
      {"too short and differing: length first", "ab", "xy", kTooShort},
      {"differing", "abc", "abd", kDiffer},
      {"differing in case only", "Lato", "lato", kDiffer},
      {"confirmation missing", "lato", "", kDiffer},
      {"three characters", "abc", "abc", QString()},
      {"three Polish letters", "żółw", "żółw", QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WarningPrompts prompts;
    TChangePswdDlg dialog(prompts);
    dialog.show();
    // The current password is filled in for each row, so finding the field empty afterwards means
    // that the dialog emptied it.
    dialog.EPswd->setText("stare1");
    dialog.ENewPswd->setText(QString::fromUtf8(c.fresh));
    dialog.EConfirmPswd->setText(QString::fromUtf8(c.confirmation));
    // Focus is put on the bottom field on purpose; finding it on EPswd at the warning then shows
    // that the dialog moved it.
    dialog.EConfirmPswd->setFocus();
    // At the moment the warning shows, the form must already be empty with the cursor on top.
    bool emptiedFirst = false;
    // Stays nullptr if the warning does not come, which makes the focus check below fail, just as
    // emptiedFirst would stay false.
    QWidget* focusAtWarning = nullptr;
    prompts.OnWarning = [&] {
      emptiedFirst = dialog.EPswd->text().isEmpty() && dialog.ENewPswd->text().isEmpty() &&
                     dialog.EConfirmPswd->text().isEmpty();
      focusAtWarning = dialog.focusWidget();
    };
    // click() runs the dialog's handler, including the warning callback, before it returns, so the
    // results can be checked straight away.
    dialog.BOk->click();

    EXPECT_TRUE(dialog.EPswd->text().isEmpty());
    EXPECT_TRUE(dialog.ENewPswd->text().isEmpty());
    EXPECT_TRUE(dialog.EConfirmPswd->text().isEmpty());
    EXPECT_TRUE(prompts.Others.isEmpty());
    QString current, fresh;
    if (c.warning.isEmpty()) {
      EXPECT_TRUE(prompts.Warnings.isEmpty());
      EXPECT_FALSE(dialog.isVisible());
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      // TakeTexts hands the texts over once. The first call gives "stare1" and the new password;
      // the second overwrites both variables with empty strings, because the dialog has let go of
      // them.
      dialog.TakeTexts(&current, &fresh);
      EXPECT_TRUE(current == "stare1") << "the current password was not taken";
      EXPECT_TRUE(fresh == QString::fromUtf8(c.fresh)) << "the new password was not taken";
      dialog.TakeTexts(&current, &fresh);
      EXPECT_TRUE(current.isEmpty() && fresh.isEmpty()) << "the dialog still holds the texts";
    } else {
      // The whole list is compared, so a second warning for the same press would fail as well.
      EXPECT_EQ(prompts.Warnings, QStringList{c.warning});
      EXPECT_TRUE(emptiedFirst);
      EXPECT_EQ(focusAtWarning, dialog.EPswd);
      EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open for another try";
      dialog.TakeTexts(&current, &fresh);
      EXPECT_TRUE(current.isEmpty() && fresh.isEmpty()) << "a rejected form handed texts out";
    }
  }
}

TEST(Dialogs, PasswordFieldsStartEmptyEachTimeWhileTheLoginStays) {
  TLoginDlg login;
  login.show();
  login.EUser->setText("jan");
  login.EPswd->setText("tajne");
  // hide() presses neither button, so the emptying of the password cannot depend on OK or Cancel.
  // The same dialog object is shown again, as the adapter does between two questions.
  login.hide();
  login.show();
  EXPECT_EQ(login.EUser->text(), "jan");
  EXPECT_TRUE(login.EPswd->text().isEmpty());
  EXPECT_EQ(login.focusWidget(), login.EPswd) << "with the login known, the password is next";

  TPswdDlg password;
  password.show();
  password.EPswd->setText("tajne");
  password.hide();
  password.show();
  EXPECT_TRUE(password.EPswd->text().isEmpty());

  WarningPrompts prompts;
  TChangePswdDlg change(prompts);
  change.show();
  change.EPswd->setText("stare1");
  change.ENewPswd->setText("nowe12");
  change.BCancel->click();
  // Checked without showing the dialog again: the cancel itself must empty the fields, not the
  // next opening.
  EXPECT_TRUE(change.EPswd->text().isEmpty() && change.ENewPswd->text().isEmpty())
      << "a cancelled change keeps the typed passwords";
}

// The adapter: what the session gets back from each dialog.
class DialogsAdapter : public ::testing::Test {
 protected:
  // Declared before dialogs, which receives its address, so it is built first and destroyed last.
  WarningPrompts prompts;
  TWidgetLoginDialogs dialogs{nullptr, &prompts};
};

TEST_F(DialogsAdapter, LoginGivesTheTypedTextsOnOkAndNothingOnCancel) {
  // Armed before AskLogin, because AskLogin returns only after the window has been answered.
  WhenModalShows([&](QWidget* modal) {
    EXPECT_EQ(modal, dialogs.LoginDlg());
    dialogs.LoginDlg()->EUser->setText("jan");
    dialogs.LoginDlg()->EPswd->setText("tajne");
    PressKey(dialogs.LoginDlg()->EPswd, Qt::Key_Return);  // Enter presses the default OK
  });
  QString login, password;
  EXPECT_TRUE(dialogs.AskLogin(&login, &password));
  EXPECT_EQ(login, "jan");
  EXPECT_TRUE(password == "tajne") << "the typed password was not handed over";
  EXPECT_TRUE(dialogs.LoginDlg()->EPswd->text().isEmpty()) << "the password stays in the window";

  // Shown again: the login is still there, the password field empty; then "Anuluj".
  QString shownLogin, shownPassword = "?";
  WhenModalShows([&](QWidget*) {
    // The texts are copied while the window is open and checked after it has closed. The "?" that
    // shownPassword starts with makes the test fail if this callback does not run.
    shownLogin = dialogs.LoginDlg()->EUser->text();
    shownPassword = dialogs.LoginDlg()->EPswd->text();
    // Something is typed before the cancel, so that there is a password which could wrongly be
    // handed out.
    dialogs.LoginDlg()->EPswd->setText("inne");
    dialogs.LoginDlg()->BCancel->click();
  });
  // password2 starts with a marker: a cancelled login must leave the caller's variable as it was,
  // not merely empty it.
  QString login2, password2 = "untouched";
  EXPECT_FALSE(dialogs.AskLogin(&login2, &password2));
  EXPECT_EQ(shownLogin, "jan");
  EXPECT_TRUE(shownPassword.isEmpty());
  EXPECT_TRUE(login2.isEmpty());
  EXPECT_TRUE(password2 == "untouched") << "a cancelled login handed a password out";
}

TEST_F(DialogsAdapter, LoginShowsTheLoginItIsGiven) {
  QString shown;
  WhenModalShows([&](QWidget*) {
    shown = dialogs.LoginDlg()->EUser->text();
    dialogs.LoginDlg()->EPswd->setText("admin1");
    dialogs.LoginDlg()->BOk->click();
  });
  // The login argument works both ways: "szef" fills the field when the window opens and comes
  // back unchanged, since the callback types the password alone.
  QString login = "szef", password;
  EXPECT_TRUE(dialogs.AskLogin(&login, &password));
  EXPECT_EQ(shown, "szef");
  EXPECT_EQ(login, "szef");
}

TEST_F(DialogsAdapter, PasswordConfirmationOkAndCancel) {
  // The order of the rows matters. The Enter round leaves through OK with "tajne" typed, so the
  // Escape round also shows that the reused dialog starts empty after an accepted answer.
  const struct {
    const char* name;
    int key;
    bool ok;
  } cases[] = {{"Enter", Qt::Key_Return, true}, {"Escape", Qt::Key_Escape, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool startedEmpty = false;
    WhenModalShows([&](QWidget* modal) {
      EXPECT_EQ(modal, dialogs.PswdDlg());
      startedEmpty = dialogs.PswdDlg()->EPswd->text().isEmpty();
      dialogs.PswdDlg()->EPswd->setText("tajne");
      PressKey(dialogs.PswdDlg()->EPswd, c.key);
    });
    QString password = "untouched";
    EXPECT_EQ(dialogs.AskPassword(&password), c.ok);
    EXPECT_TRUE(startedEmpty);
    EXPECT_TRUE(password == (c.ok ? "tajne" : "untouched")) << "wrong password handed over";
    EXPECT_TRUE(dialogs.PswdDlg()->EPswd->text().isEmpty());
  }
}

TEST_F(DialogsAdapter, PasswordChangeStaysOpenUntilTheNewPasswordIsAcceptable) {
  WhenModalShows([&](QWidget* modal) {
    TChangePswdDlg* dialog = dialogs.ChangePswdDlg();
    EXPECT_EQ(modal, dialog);
    dialog->EPswd->setText("stare1");
    dialog->ENewPswd->setText("nowe12");
    dialog->EConfirmPswd->setText("nowe13");
    dialog->BOk->click();
    // The warning is already recorded here, because click() returned after the refusal. The window
    // is still modal and AskNewPassword is still waiting.
    EXPECT_EQ(prompts.Warnings, QStringList{kDiffer});
    EXPECT_TRUE(dialog->isVisible());
    // A refusal empties the whole form, so the current password has to be typed again too, not
    // just the pair that differed.
    dialog->EPswd->setText("stare1");
    dialog->ENewPswd->setText("nowe12");
    dialog->EConfirmPswd->setText("nowe12");
    dialog->BOk->click();
  });
  QString current, fresh;
  EXPECT_TRUE(dialogs.AskNewPassword(&current, &fresh));
  EXPECT_TRUE(current == "stare1" && fresh == "nowe12") << "wrong texts handed over";

  WhenModalShows([&](QWidget*) {
    dialogs.ChangePswdDlg()->EPswd->setText("stare1");
    dialogs.ChangePswdDlg()->BCancel->click();
  });
  QString current2 = "untouched", fresh2 = "untouched";
  EXPECT_FALSE(dialogs.AskNewPassword(&current2, &fresh2));
  EXPECT_TRUE(current2 == "untouched" && fresh2 == "untouched");
}

TEST(Dialogs, ChangeWarningsAreWarningBoxesUnlessPromptsAreGiven) {
  TWidgetLoginDialogs dialogs;
  // Runs one round with a two-character password. duringOk is copied into the callback and called
  // just before OK, the moment at which a hook for a message box must be armed.
  auto tryTooShort = [&](std::function<void()> duringOk) {
    WhenModalShows([&dialogs, duringOk](QWidget*) {
      TChangePswdDlg* dialog = dialogs.ChangePswdDlg();
      dialog->ENewPswd->setText("ab");
      dialog->EConfirmPswd->setText("ab");
      duringOk();
      dialog->BOk->click();
      // The refused form stays open, so Cancel is needed to end the modal window. That is also why
      // AskNewPassword gives false.
      dialog->BCancel->click();
    });
    QString current, fresh;
    EXPECT_FALSE(dialogs.AskNewPassword(&current, &fresh));
  };

  // Starts as NoIcon so that the check for Warning fails if no box appears.
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString text;
  tryTooShort([&] {
    WhenModalShows([&](QWidget* box) {
      auto* message = qobject_cast<QMessageBox*>(box);
      if (!message) {
        // ADD_FAILURE does not leave the function, so the unexpected window is still closed; left
        // open, it would hold up the press of OK that is waiting for it.
        ADD_FAILURE() << "not a message box";
        box->close();
        return;
      }
      icon = message->icon();
      text = message->text();
      message->button(QMessageBox::Ok)->click();
    });
  });
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_EQ(text, kTooShort);

  // Prompts installed after the dialog was made still get its warnings.
  WarningPrompts prompts;
  dialogs.SetPrompts(&prompts);
  // Should this hook be called although prompts were given, it records a failure and presses OK so
  // that the test can go on.
  TMessageBoxPrompts::Answer = [](QMessageBox& box) {
    ADD_FAILURE() << "a message box showed";
    box.button(QMessageBox::Ok)->click();
  };
  tryTooShort([] {});
  // Answer is a static member and would outlast this test, so it is put back to null.
  TMessageBoxPrompts::Answer = nullptr;
  EXPECT_EQ(prompts.Warnings, QStringList{kTooShort});
}

// The whole way: the session logs in and confirms through the real dialogs.
TEST(Dialogs, SessionLogsInAndConfirmsThroughTheDialogs) {
  testing::TempHome home;
  testing::CheapPasswordVerifiers cheapPasswords;
  TIniFile cfg(LibraryDir() + "Main.cfg");
  testing::ScriptedPrompts prompts;
  TWidgetLoginDialogs dialogs(nullptr, &prompts);
  TCredentialStore credentials;
  TSession session(cfg, prompts, dialogs, credentials);
  session.FailurePauseMs = 0;
  // Name "Jan" and login "jan" differ in case, so the later checks can tell which of the two the
  // session shows and which one the dialog offers.
  ASSERT_TRUE(session.Users.AddUser("Jan", "jan", "tajne", 1, 80000));

  auto type = [](QLineEdit* field, const QString& text) { field->setText(text); };
  WhenModalShows([&](QWidget*) {
    type(dialogs.LoginDlg()->EUser, "jan");
    type(dialogs.LoginDlg()->EPswd, "tajne");
    dialogs.LoginDlg()->BOk->click();
  });
  session.LoginCommand();
  ASSERT_TRUE(session.LoggedIn());
  EXPECT_EQ(session.CurrentUserName(), "Jan");

  // The wrong password differs from the right one in its last letter alone.
  const struct {
    const char* name;
    const char* typed;
    bool confirmed;
  } cases[] = {{"right password", "tajne", true}, {"wrong password", "tajna", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WhenModalShows([&](QWidget*) {
      type(dialogs.PswdDlg()->EPswd, c.typed);
      dialogs.PswdDlg()->BOk->click();
    });
    EXPECT_EQ(session.ConfirmWithPassword(), c.confirmed);
  }

  // Logged out and in again: the dialog offers the last login.
  session.LoginCommand();
  // The call above ran with a user logged in, so it logged out and needed no callback. The next
  // one asks for a login again and finds "jan" filled in.
  QString offered;
  WhenModalShows([&](QWidget*) {
    offered = dialogs.LoginDlg()->EUser->text();
    dialogs.LoginDlg()->BCancel->click();
  });
  session.LoginCommand();
  EXPECT_EQ(offered, "jan");
  EXPECT_FALSE(session.LoggedIn());
}

}  // namespace
}  // namespace scopera
