// "Nowy użytkownik" / "Dane użytkownika": the fields, the two modes and the checks of OK in
// their order.

#include "admin/add_user_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "admin/expiry_picker.h"
#include "platform/b64.h"
#include "platform/time_stamp.h"
#include "support/test_text.h"
#include "ui/warning_prompts.h"
#include "users/user_store.h"

namespace scopera {
namespace {

using testing::WarningPrompts;

// Builds an account as the store keeps it: texts go through B64, and RightsCheck is the rights XOR
// kRightsMask. An unlocked account is one whose check, XORed with the mask again, gives back its
// Rights, so a record from here counts as unlocked.
TUserRecord Record(const QString& name, const QString& login, int32_t rights,
                   const QString& expires) {
  TUserRecord record;
  record.UserName = B64(name);
  record.Login = B64(login);
  record.Rights = rights;
  record.RightsCheck = rights ^ kRightsMask;
  record.Expires = B64(expires);
  record.Created = B64("2024/01/02 08:00:00.000");
  return record;
}

// Neither PrepareAdd nor PrepareEdit is called here, so the limits, captions and the starting
// level have to come from the dialog's construction alone.
TEST(AddUserDialog, FieldsLevelsAndLimits) {  // #16
  WarningPrompts prompts;
  TAddUserDlg dialog(prompts);
  EXPECT_EQ(dialog.EName->maxLength(), 127);
  EXPECT_EQ(dialog.ELogin->maxLength(), 15);
  EXPECT_EQ(dialog.EPswd->maxLength(), 15);
  EXPECT_EQ(dialog.EPswdConfirm->maxLength(), 15);
  EXPECT_EQ(dialog.EPswd->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog.EPswdConfirm->echoMode(), QLineEdit::Password);
  ASSERT_EQ(dialog.CBRights->count(), 3);
  EXPECT_EQ(dialog.CBRights->itemText(0), "Podstawowe");
  EXPECT_EQ(dialog.CBRights->itemText(1), QString::fromUtf8("Średnie"));
  EXPECT_EQ(dialog.CBRights->itemText(2), "Wysokie");
  EXPECT_EQ(dialog.CBRights->currentIndex(), 0);
  EXPECT_EQ(dialog.CBAdmin->text(), "Administrator");
  QStringList labels;
  // The labels are found by their type and compared by text, so the test depends on neither their
  // member names nor their order.
  for (QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
  for (const char* text : {"Nazwa użytkownika:", "Login:", "Hasło:", "Potwierdź hasło:",
                           "Uprawnienia:", "Data wygaśnięcia:"})
    EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
  EXPECT_EQ(dialog.BOk->text(), "OK");
  EXPECT_EQ(dialog.BCancel->text(), "Anuluj");
}

TEST(AddUserDialog, AddModeStartsEmptyWithAYearToExpiry) {  // #16
  WarningPrompts prompts;
  TAddUserDlg dialog(prompts);
  // Text left from an earlier use goes in first; without it the emptiness checked below would not
  // show that PrepareAdd clears the fields.
  dialog.EName->setText("stary");
  dialog.ELogin->setText("stary");
  dialog.EPswd->setText("x");
  dialog.PrepareAdd({});
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Nowy użytkownik"));
  EXPECT_TRUE(dialog.EName->isEnabled());
  EXPECT_TRUE(dialog.EName->text().isEmpty());
  EXPECT_TRUE(dialog.ELogin->text().isEmpty());
  EXPECT_TRUE(dialog.EPswd->text().isEmpty());
  const QDate today = QDate::currentDate();
  EXPECT_EQ(dialog.DTPExpires->date(), today.addYears(1));
  EXPECT_EQ(dialog.DTPExpires->minimumDate(), today);
  EXPECT_EQ(dialog.DTPExpires->maximumDate(), today.addYears(10));
}

TEST(AddUserDialog, EditModeShowsTheAccount) {  // #16
  WarningPrompts prompts;
  TAddUserDlg dialog(prompts);
  // An expiry three days back lies below the minimum that adding sets (today), so edit mode has to
  // lower the minimum for the date to stand unchanged.
  const QDate past = QDate::currentDate().addDays(-3);
  const QString expires = past.toString("yyyy/MM/dd") + " 17:30:00.000";
  // The rights word joins two controls: the low part, 2, becomes the third entry of the level box,
  // and the administrator bits tick the check box.
  dialog.PrepareEdit(Record("Jan Kowalski", "jan", 2 | kAdministratorBits, expires));
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Dane użytkownika"));
  EXPECT_FALSE(dialog.EName->isEnabled()) << "the name cannot be changed";
  EXPECT_EQ(dialog.EName->text(), "Jan Kowalski");
  EXPECT_EQ(dialog.ELogin->text(), "jan");
  EXPECT_TRUE(dialog.EPswd->text().isEmpty());
  EXPECT_EQ(dialog.CBRights->currentIndex(), 2);
  EXPECT_TRUE(dialog.CBAdmin->isChecked());
  EXPECT_EQ(dialog.DTPExpires->date(), past);
  EXPECT_EQ(dialog.DTPExpires->minimumDate(), past) << "the earlier of the expiry and now";
  // The control is checked by its date, so the 17:30 has to be carried over from the stored text;
  // otherwise saving an untouched account would move its expiry.
  EXPECT_EQ(dialog.Expires(), QDateTime(past, QTime(17, 30))) << "its hour is kept";
}

// Each case fills the dialog and presses OK; the first failing check shows its warning, moves
// the focus and keeps the dialog open.
TEST(AddUserDialog, ChecksRunInOrder) {  // #16
  // One row is one press of OK. `user` is typed when adding, but when editing it is the stored
  // name, because that field is disabled then. `focus` is an object name. The two flags say which
  // fields the dialog itself must clear, apart from those that were empty anyway.
  struct Case {
    const char* name;
    bool edit;
    const char* user;
    const char* login;
    const char* password;
    const char* confirmation;
    const char* warning;  // null: accepted
    const char* focus;
    bool passwordsEmptied;
    bool loginEmptied;
  } cases[] = {
      {"short name first", false, "Al", "x", "", "", "Nazwa jest za krótka (min 3 znaki)", "EName",
       false, false},
      {"short login", false, "Anna", "an", "abc", "abc", "Login jest za krótki (min 3 znaki)",
       "ELogin", false, false},
      {"short password", false, "Anna", "anna", "ab", "ab", "Hasło jest za krótkie (min 3 znaki)",
       "EPswd", true, false},
      {"no password when adding", false, "Anna", "anna", "", "",
       "Hasło jest za krótkie (min 3 znaki)", "EPswd", true, false},
      {"passwords differ", false, "Anna", "anna", "abc", "abd", "Wpisane hasła różnią się", "EPswd",
       true, false},
      {"login taken in another case", false, "Anna", "JAN", "abc", "abc",
       "Login \"JAN\" jest już zajęty\r\nProszę użyć innego loginu.", "ELogin", false, true},
      {"accepted", false, "Anna", "anna", "abc", "abc", nullptr, nullptr, true, false},
      {"edit: a short stored name is no obstacle", true, "Al", "alan", "", "", nullptr, nullptr,
       true, false},
      {"edit: no password keeps it", true, "Jan", "jan", "", "", nullptr, nullptr, true, false},
      {"edit: a typed password is checked", true, "Jan", "jan", "ab", "ab",
       "Hasło jest za krótkie (min 3 znaki)", "EPswd", true, false},
      {"edit: a confirmation alone differs", true, "Jan", "jan", "", "abc",
       "Wpisane hasła różnią się", "EPswd", true, false},
      {"edit: no duplicate check", true, "Jan", "ANNA", "", "", nullptr, nullptr, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new dialog for each row keeps the result, the warnings and the typed texts of one case out
    // of the next.
    WarningPrompts prompts;
    TAddUserDlg dialog(prompts);
    if (c.edit)
      dialog.PrepareEdit(Record(QString::fromUtf8(c.user), "old", 1, "2099/01/01 00:00:00.000"));
    else
      dialog.PrepareAdd({"anna2", "jan"});
    // The dialog has to be on screen before OK, or the later isVisible() check could not tell a
    // dialog that stayed open from one that was never shown.
    dialog.show();
    if (!c.edit) dialog.EName->setText(QString::fromUtf8(c.user));
    dialog.ELogin->setText(c.login);
    dialog.EPswd->setText(c.password);
    dialog.EPswdConfirm->setText(c.confirmation);
    QString focusAtWarning;
    // Runs while the warning is being given, so it catches where the focus is at that moment, not
    // where it ends up after OKClick has returned.
    prompts.OnWarning = [&] {
      // focusWidget() of the dialog gives its own focus child even when the window is not the
      // active one, which a test run cannot count on.
      QWidget* focus = dialog.focusWidget();
      focusAtWarning = focus ? focus->objectName() : QString("none");
    };
    dialog.OKClick();
    if (c.warning) {
      // The whole list is compared, so a second warning fails too. The first row breaks the name,
      // login and password rules at once ("Al", "x" and nothing) and may report the name alone.
      EXPECT_EQ(prompts.Warnings, QStringList{QString::fromUtf8(c.warning)});
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(focusAtWarning, c.focus);
    } else {
      EXPECT_TRUE(prompts.Warnings.isEmpty()) << prompts.Warnings.join('|').toStdString();
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_EQ(dialog.TakePassword(), c.password);
      // The second call has to come back empty: taking the password also removes it from the
      // dialog.
      EXPECT_TRUE(dialog.TakePassword().isEmpty()) << "handed over once";
    }
    // Both boxes must be empty either because the dialog cleared them or because nothing was
    // typed. In the first row the flag is false but both texts are "", so the right side is true;
    // in the "short login" row "abc" was typed and has to stay.
    EXPECT_EQ(dialog.EPswd->text().isEmpty() && dialog.EPswdConfirm->text().isEmpty(),
              c.passwordsEmptied || (!*c.password && !*c.confirmation));
    // The login is cleared in one case, when it is already taken; one that is too short stays for
    // correction.
    EXPECT_EQ(dialog.ELogin->text().isEmpty(), c.loginEmptied);
  }
}

TEST(AddUserDialog, RightsAreTheLevelAndTheAdministratorBits) {  // #16
  // The rights are the level index with the administrator bits added: level 2 with the box ticked
  // gives 2 | 0x7800 = 0x7802, and level 0 gives 0x7800.
  struct Case {
    int level;
    bool admin;
    int32_t rights;
  } cases[] = {{0, false, 0}, {1, false, 1}, {2, false, 2}, {0, true, 0x7800}, {2, true, 0x7802}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rights);
    WarningPrompts prompts;
    TAddUserDlg dialog(prompts);
    dialog.PrepareAdd({});
    // The name, login and password must pass the checks of OK; otherwise the dialog would not be
    // accepted and there would be no rights to compare.
    dialog.EName->setText("Operator");
    dialog.ELogin->setText("oper");
    dialog.EPswd->setText("abc");
    dialog.EPswdConfirm->setText("abc");
    dialog.CBRights->setCurrentIndex(c.level);
    dialog.CBAdmin->setChecked(c.admin);
    dialog.OKClick();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Rights(), c.rights);
  }
}

TEST(AddUserDialog, ALockedAccountIsEditedWithTheRightsItHasUnlocked) {  // #16
  WarningPrompts prompts;
  TAddUserDlg dialog(prompts);
  TUserRecord record = Record("Operator", "oper", 1, "2099/01/01 00:00:00.000");
  // The complement of 1 has every bit set but the lowest, the administrator bits among them, so a
  // dialog that used the word as stored would tick the box. RightsCheck keeps its old value, and
  // XORed with the mask it still gives 1.
  record.Rights = ~record.Rights;  // as LockUser leaves it
  // The lock also puts a "~" before the encoded login; it has to come off before decoding for
  // "oper" to appear below.
  record.Login = "~" + record.Login;
  dialog.PrepareEdit(record);
  EXPECT_EQ(dialog.ELogin->text(), "oper");
  EXPECT_EQ(dialog.CBRights->currentIndex(), 1);
  EXPECT_FALSE(dialog.CBAdmin->isChecked()) << "the complement's bits make no administrator";
}

}  // namespace
}  // namespace scopera
