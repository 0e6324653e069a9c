// "Panel administratora": the users list with its pop-up menu and dialogs, the alarm history
// with printing and clearing, and the event history.

#include "admin/admin_panel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <cmath>

#include "admin/add_user_dialog.h"
#include "admin/expiry_dialog.h"
#include "admin/expiry_picker.h"
#include "admin/new_rights_dialog.h"
#include "alarms/alarm_log.h"
#include "history/alarm_history_format.h"
#include "history/record_grid.h"
#include "history/record_model.h"
#include "history/record_view.h"
#include "integrity/checksums.h"
#include "integrity/event_history.h"
#include "integrity/journal.h"
#include "notify/notify_log.h"
#include "platform/b64.h"
#include "platform/date_time.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"
#include "support/cheap_passwords.h"
#include "support/fakes.h"
#include "support/temp_home.h"
#include "support/test_text.h"
#include "ui/modal_driver.h"
#include "ui/warning_prompts.h"
#include "users/user_store.h"

namespace scopera {
namespace {

using testing::LocaleGuard;
using testing::Polish;
using testing::WarningPrompts;
using testing::WhenModalShows;

// 2026-12-15 is day 46371; 14:05:09 is 50709 s into it.
constexpr TDateTime kDay = 46371 + 50709.0 / 86400;
// Noon rather than midnight, so a change of expiry that lost the time of day would show in the
// list, where the hour is expected to stay 12:00:00.
const QDateTime kExpires(QDate(2030, 5, 16), QTime(12, 0));

// Gives each test a panel over a store and log in a fresh home, with a session that holds
// administrator rights. The helpers split the work: AddUser changes the store and refreshes the
// list, Row and Icon read what the panel shows, and Read fetches what the store holds, so a test
// can compare the two.
class AdminPanel : public ::testing::Test {
 protected:
  AdminPanel() : locale(Polish()), log(&session), panel(store, session, log, prompts) {
    // Set after the panel has been built, so the panel must look at the session when an action
    // runs, not only at construction. A test may therefore change the rights later, as the refused
    // change below does.
    session.Rights = 2 | kAdministratorBits;
    session.UserIndex = 0;
    session.UserName = "Administrator";
  }

  // Goes straight to the store, past the panel's dialog and its checks, so the list has to be
  // rebuilt by hand. A failed ASSERT leaves just this helper, not the test that called it.
  void AddUser(const char* name, const char* login, const char* password, int32_t rights) {
    ASSERT_TRUE(
        store.AddUser(QString::fromUtf8(name), login, password, rights, ToTDateTime(kExpires)));
    panel.RebuildUsers();
  }
  // Rows follow the order of the store, so the row number is also the index that Read, LockUser
  // and UnlockUser take.
  void Select(int row) { panel.LVUsers->setCurrentItem(panel.LVUsers->topLevelItem(row)); }
  // Takes the first four columns: user, level, created and expiry. The state column is not among
  // them and is read through kStateColumn where it matters.
  QStringList Row(int row) {
    QTreeWidgetItem* item = panel.LVUsers->topLevelItem(row);
    QStringList texts;
    for (int column = 0; column < 4; ++column) texts << item->text(column);
    return texts;
  }
  // The picture is kept as a number under kIconRole, which lets a test compare it without looking
  // at pixels: 0 for an open account, 1 for a locked one.
  int Icon(int row) {
    return panel.LVUsers->topLevelItem(row)->data(0, TFAdminPanel::kIconRole).toInt();
  }
  // Reads the record from the store at each call, so a copy taken before an action can be compared
  // with one taken after it. If the read fails, the test is marked failed and an unfilled record
  // comes back.
  TUserRecord Read(int index) {
    TUserRecord record;
    EXPECT_TRUE(store.ReadUser(index, &record));
    return record;
  }
  // Locking turns Rights into its complement and leaves RightsCheck alone. For rights 1 the check
  // is 1 ^ mask; once locked, Rights is ~1 while the check still gives 1, so the two differ.
  static bool Unlocked(const TUserRecord& r) { return (r.RightsCheck ^ kRightsMask) == r.Rights; }

  // The order of these members matters. The home comes first, so the environment already leads to
  // the temporary folder when the store, log and panel are built. The panel comes last because it
  // is given the store, session, log and prompts, and it is therefore destroyed before them.
  testing::TempHome home;
  testing::CheapPasswordVerifiers cheapPasswords;
  LocaleGuard locale;
  testing::FakeSession session;
  TUserStore store;
  TAlarmLog log;
  WarningPrompts prompts;
  TFAdminPanel panel;
};

TEST_F(AdminPanel, TabsAndColumns) {  // #16
  EXPECT_EQ(panel.windowTitle(), "Panel administratora");
  ASSERT_EQ(panel.PageControl->count(), 5);
  EXPECT_EQ(panel.PageControl->tabText(0), "Uzytkownicy");
  EXPECT_EQ(panel.PageControl->tabText(1), "Historia alarmow");
  EXPECT_EQ(panel.PageControl->tabText(2), "Historia zdarzen");
  EXPECT_EQ(panel.PageControl->tabText(3), QString::fromUtf8("Dziennik operacji"));  // #20
  EXPECT_EQ(panel.PageControl->tabText(4), "Powiadomienia");                         // #28
  QTreeWidgetItem* users = panel.LVUsers->headerItem();
  EXPECT_EQ(users->text(0), QString::fromUtf8("Użytkownik"));
  EXPECT_EQ(users->text(1), "Uprawnienia");
  EXPECT_EQ(users->text(2), "Utworzone");
  EXPECT_EQ(users->text(3), QString::fromUtf8("Ważne do"));
  for (int column = 1; column <= 3; ++column) EXPECT_EQ(panel.LVUsers->columnWidth(column), 150);
  const char* alarmHeaders[] = {"Data", "Zdarzenie", "Adres", "Model", "Wersja", "Uzytkownik"};
  const int alarmWidths[] = {150, 150, 75, 75, 75};
  QHeaderView* header = panel.LVAlarms->Grid()->Header();
  for (int column = 0; column < 6; ++column) {
    EXPECT_EQ(panel.LVAlarms->Model()->Format().Columns().value(column), alarmHeaders[column]);
    // Columns 1 to 4 have a fixed width. Column 0 is measured below, and the last one has no entry
    // in alarmWidths, so reading it there would run past the array.
    if (column > 0 && column < 5) {
      EXPECT_EQ(header->sectionSize(column), alarmWidths[column]);
    }
  }
  // The date column holds a whole date and time beside its picture and a folded row's arrow,
  // and never less than 150.
  EXPECT_GE(header->sectionSize(0), 150);
  EXPECT_GE(header->sectionSize(0),
            panel.LVAlarms->Grid()->fontMetrics().horizontalAdvance("15.12.2026 14:05:09") + 32);
  EXPECT_EQ(panel.ActChangeProperties->text(), QString::fromUtf8("Zmień właściwości"));
  EXPECT_EQ(panel.PMUsers->defaultAction(), panel.ActChangeProperties);
  EXPECT_EQ(panel.ActLock->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
  EXPECT_EQ(panel.ActAddUser->text(), QString::fromUtf8("Dodaj nowego użytkownika"));
  EXPECT_EQ(panel.ActAddUser->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
  EXPECT_EQ(panel.ActPrint->text(), "Drukuj");
  EXPECT_EQ(panel.ActClear->text(), QString::fromUtf8("Wyczyść"));
}

// A locked account is listed with the level it has once unlocked (its stored word is the
// complement); an administrator's account shows no expiry.
TEST_F(AdminPanel, UsersListShowsEveryAccount) {  // #16
  AddUser("Administrator", "admin", "tajne1", 2 | kAdministratorBits);
  AddUser("Operator", "oper", "tajne2", 1);
  AddUser("Gość", "gosc", "tajne3", 0);
  // Locked through the store, so the panel learns of it from the rebuild that follows.
  ASSERT_TRUE(store.LockUser(2));
  panel.RebuildUsers();

  ASSERT_EQ(panel.LVUsers->topLevelItemCount(), 3);
  const QString today = QDate::currentDate().toString("d.MM.yyyy");  // the Polish short date
  // The creation time is that of the run, so the exact comparison stops after two columns and the
  // third is checked for today's date alone.
  EXPECT_EQ(Row(0).mid(0, 2), (QStringList{"Administrator", "Wysokie"}));
  EXPECT_TRUE(Row(0)[2].startsWith(today)) << Row(0)[2].toStdString();
  EXPECT_EQ(Row(0)[3], "");
  EXPECT_EQ(Row(1).mid(0, 2), (QStringList{"Operator", QString::fromUtf8("Średnie")}));
  EXPECT_EQ(Row(1)[3], "16.05.2030 12:00:00");
  EXPECT_EQ(Row(2).mid(0, 2), (QStringList{QString::fromUtf8("Gość"), "Podstawowe"}));
  EXPECT_EQ(Row(2)[3], "16.05.2030 12:00:00");
  EXPECT_EQ(Icon(0), 0);
  EXPECT_EQ(Icon(1), 0);
  EXPECT_EQ(Icon(2), 1);
  EXPECT_EQ(panel.Logins(), (QStringList{"admin", "oper", "gosc"}));
  EXPECT_EQ(panel.UserNames(),
            (QStringList{"Administrator", "Operator", QString::fromUtf8("Gość")}));

  // UsersPopupOpening is called directly, so the state of the actions can be checked without
  // showing the menu. With nothing selected, the four actions that need an account must be off,
  // while adding stays on.
  panel.LVUsers->clearSelection();
  panel.UsersPopupOpening();
  for (QAction* action :
       {panel.ActChangeProperties, panel.ActNewRights, panel.ActExpTime, panel.ActLock})
    EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
  EXPECT_TRUE(panel.ActAddUser->isEnabled());
  Select(2);
  panel.UsersPopupOpening();
  EXPECT_TRUE(panel.ActChangeProperties->isEnabled());
  // One action serves both directions, and its caption follows the selected account: row 2 is
  // locked, so it offers to unlock; row 1 is open, so it offers to lock.
  EXPECT_EQ(panel.ActLock->text(), "Odblokuj konto");
  Select(1);
  panel.UsersPopupOpening();
  EXPECT_EQ(panel.ActLock->text(), "Zablokuj konto");
}

TEST_F(AdminPanel, LockAndUnlockAfterTheirQuestions) {  // #16
  AddUser("Administrator", "admin", "tajne1", 2 | kAdministratorBits);
  AddUser("Operator", "oper", "tajne2", 1);
  Select(1);
  const QString created = Row(1)[2];
  // Both questions end with the same details, so the text is built once. The creation time is
  // taken from the list because it depends on when the test runs.
  const QString details = QString::fromUtf8(
                              "Uprawnienia: Średnie\r\nUtworzone: %1\r\nWażdne do: 16.05.2030 "
                              "12:00:00\r\n")
                              .arg(created);

  // One answer is queued, a No for the first question. The later questions find the queue used up
  // and have to be taken as a Yes for the lock and unlock below to happen.
  prompts.Answers = {false};
  panel.ActLock->trigger();
  // value(0) gives an empty text when no question was asked, so the comparison fails instead of
  // reading past the list.
  EXPECT_EQ(
      prompts.Questions.value(0),
      QString::fromUtf8("Czy na pewno zablokować konto użytkownika: \"Operator\" ?\r\n") + details);
  EXPECT_TRUE(Unlocked(Read(1))) << "No leaves it";

  panel.ActLock->trigger();
  EXPECT_FALSE(Unlocked(Read(1)));
  EXPECT_EQ(Icon(1), 1);
  // The password is right, so it is the lock alone that keeps the account out.
  EXPECT_FALSE(store.Authenticate("oper", "tajne2"));
  EXPECT_EQ(Row(1)[1], QString::fromUtf8("Średnie")) << "the level it has once unlocked";

  Select(1);
  panel.ActLock->trigger();
  // Question 2 is the unlock: 0 was the lock that was refused, 1 the lock that was accepted.
  EXPECT_EQ(
      prompts.Questions.value(2),
      QString::fromUtf8("Czy na pewno odblokować konto użytkownika: \"Operator\" ?\r\n") + details);
  EXPECT_EQ(Icon(1), 0);
  const auto login = store.Authenticate("oper", "tajne2");
  ASSERT_TRUE(login);
  // The rights must come back as 1 exactly: unlocking undoes the complement, and ~(~1) is 1.
  EXPECT_EQ(login->Rights, 1);
  EXPECT_TRUE(prompts.Errors.isEmpty());
}

TEST_F(AdminPanel, SavingALockedAccountUnlocksIt) {  // #16
  AddUser("Administrator", "admin", "tajne1", 2 | kAdministratorBits);
  AddUser("Operator", "oper", "tajne2", 1);
  ASSERT_TRUE(store.LockUser(1));
  panel.RebuildUsers();
  Select(1);
  // The answer is arranged before the trigger, because the trigger runs the modal dialog and comes
  // back once it is closed. An ASSERT that fails in here leaves the handler, not the test.
  WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<TAddUserDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Dane użytkownika"));
    EXPECT_EQ(dialog->EName->text(), "Operator");
    EXPECT_FALSE(dialog->EName->isEnabled());
    EXPECT_EQ(dialog->ELogin->text(), "oper");
    EXPECT_EQ(dialog->CBRights->currentIndex(), 1);
    EXPECT_FALSE(dialog->CBAdmin->isChecked());
    dialog->BOk->click();
  });
  panel.ActChangeProperties->trigger();

  // Nothing was changed in the dialog, yet OK writes back the level and login it showed, which are
  // the unlocked ones. The complement and the mark on the login go with that, so saving has the
  // effect of an unlock.
  const TUserRecord record = Read(1);
  EXPECT_TRUE(Unlocked(record));
  EXPECT_EQ(record.Rights, 1);
  EXPECT_EQ(record.Login, B64("oper"));
  EXPECT_EQ(Icon(1), 0);
  const auto login = store.Authenticate("oper", "tajne2");
  ASSERT_TRUE(login) << "the password stays when none is typed";
  EXPECT_EQ(login->Rights, 1);
}

// The only unlocked administrator is neither locked nor demoted, by any of the panel's ways; a
// second administrator (unlocked) lets either go. A locked administrator does not count.
TEST_F(AdminPanel, TheLastAdministratorCannotBeLockedOrDemoted) {  // #24
  // Row 0 is the administrator under test, row 1 an ordinary user, and row 2 a second
  // administrator that is locked and so must not count as a way in.
  AddUser("Administrator", "admin", "tajne1", 2 | kAdministratorBits);
  AddUser("Operator", "oper", "tajne2", 1);
  AddUser("Zapasowy", "zapas", "tajne3", 2 | kAdministratorBits);
  ASSERT_TRUE(store.LockUser(2));
  panel.RebuildUsers();
  const QString lock = QString::fromUtf8(
      "Nie można zablokować konta \"Administrator\": to jedyny aktywny administrator.\r\n"
      "Najpierw nadaj uprawnienia administratora innemu kontu.");
  const QString demote = QString::fromUtf8(
      "Nie można odebrać uprawnień administratora kontu \"Administrator\": to jedyny aktywny "
      "administrator.\r\nNajpierw nadaj uprawnienia administratora innemu kontu.");
  const TUserRecord before = Read(0);

  // First way, the lock. The refusal comes before the question, so the list of questions stays
  // empty. The warnings then pile up in the order of the attempts: 0 here, 1 from the new rights,
  // 2 from the properties.
  Select(0);
  panel.ActLock->trigger();
  EXPECT_TRUE(prompts.Questions.isEmpty()) << "not even asked";
  EXPECT_EQ(prompts.Warnings, QStringList{lock});

  Select(0);
  WhenModalShows([](QWidget* modal) {
    auto* dialog = qobject_cast<TNewRightsDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    // Clearing this box is the whole demotion; the level stays as it was, so the refusal has to
    // look at the administrator bits and not at the level.
    dialog->CBAdmin->setChecked(false);
    dialog->BOk->click();
  });
  panel.ActNewRights->trigger();
  EXPECT_EQ(prompts.Warnings.value(1), demote);

  Select(0);
  // The properties dialog writes the whole account, so the same guard must hold there too, or a
  // demotion refused in one dialog would pass through the other.
  WhenModalShows([](QWidget* modal) {
    auto* dialog = qobject_cast<TAddUserDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->CBAdmin->setChecked(false);
    dialog->BOk->click();
  });
  panel.ActChangeProperties->trigger();
  EXPECT_EQ(prompts.Warnings.value(2), demote);
  // Read again after all three attempts: rights and login must equal the copy taken before the
  // first, so a refused save leaves no part of itself behind.
  const TUserRecord after = Read(0);
  EXPECT_EQ(after.Rights, before.Rights);
  EXPECT_EQ(after.Login, before.Login);
  EXPECT_TRUE(Unlocked(after));

  // With the second administrator unlocked the first may be locked.
  ASSERT_TRUE(store.UnlockUser(2));
  panel.RebuildUsers();
  Select(0);
  panel.ActLock->trigger();
  // The first question of this test: the refused lock did not ask, and this one does. No answer is
  // queued, so it counts as a Yes.
  EXPECT_EQ(prompts.Questions.size(), 1);
  EXPECT_FALSE(Unlocked(Read(0)));
  // Still the three warnings of the refused attempts; the lock that was let through added none.
  EXPECT_EQ(prompts.Warnings.size(), 3);
}

// The users menu's entries are buttons beside the list as well, following the selection; a
// locked account says so in words.
TEST_F(AdminPanel, AccountActionsAreButtonsAndALockIsWritten) {  // #24
  AddUser("Administrator", "admin", "tajne1", 2 | kAdministratorBits);
  AddUser("Operator", "oper", "tajne2", 1);
  ASSERT_TRUE(store.LockUser(1));
  panel.RebuildUsers();
  EXPECT_EQ(panel.LVUsers->headerItem()->text(TFAdminPanel::kStateColumn), "Stan");
  EXPECT_EQ(panel.LVUsers->topLevelItem(0)->text(TFAdminPanel::kStateColumn), "aktywne");
  EXPECT_EQ(panel.LVUsers->topLevelItem(1)->text(TFAdminPanel::kStateColumn), "zablokowane");

  QStringList captions;
  for (QPushButton* button : panel.UserButtons) captions << button->text();
  EXPECT_EQ(captions,
            (QStringList{QString::fromUtf8("Dodaj nowego użytkownika"),
                         QString::fromUtf8("Zmień właściwości"), "Zablokuj konto",
                         "Nowe uprawnienia...", QString::fromUtf8("Data wygaśnięcia...")}));
  panel.LVUsers->clearSelection();
  EXPECT_TRUE(panel.UserButtons[0]->isEnabled()) << "adding needs no selection";
  // Starts at 1 because button 0 adds an account; the others act on the selected one and must be
  // off without it.
  for (int i = 1; i < panel.UserButtons.size(); ++i)
    EXPECT_FALSE(panel.UserButtons[i]->isEnabled()) << captions[i].toStdString();
  // Selecting the row is enough here. Unlike the menu, which is brought up to date as it opens,
  // the buttons have to follow the selection at once.
  Select(1);
  EXPECT_TRUE(panel.UserButtons[2]->isEnabled());
  EXPECT_EQ(panel.UserButtons[2]->text(), "Odblokuj konto");

  // A click on the button is the menu entry: it asks and unlocks.
  panel.UserButtons[2]->click();
  EXPECT_EQ(prompts.Questions.size(), 1);
  EXPECT_TRUE(Unlocked(Read(1)));
  EXPECT_EQ(panel.LVUsers->topLevelItem(1)->text(TFAdminPanel::kStateColumn), "aktywne");
}

// In edit mode a login may become that of another account; adding refuses it in any case.
TEST_F(AdminPanel, OnlyANewAccountIsCheckedForAFreeLogin) {  // #16
  AddUser("Anna Nowak", "anna", "tajne1", 1);
  AddUser("Jan Kowalski", "jan", "tajne2", 0);
  Select(1);
  WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<TAddUserDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    // Differs from the login of account 0 in case alone, which the check for new accounts would
    // refuse.
    dialog->ELogin->setText("ANNA");
    dialog->EPswd->setText("nowe12");
    dialog->EPswdConfirm->setText("nowe12");
    dialog->BOk->click();
  });
  panel.ActChangeProperties->trigger();
  EXPECT_TRUE(prompts.Warnings.isEmpty());
  EXPECT_EQ(Read(1).Login, B64("ANNA"));
  const auto login = store.Authenticate("ANNA", "nowe12");
  ASSERT_TRUE(login);
  // Index 1 shows that the login leads to the edited account and not to account 0, whose login
  // differs from it in case.
  EXPECT_EQ(login->Index, 1);

  WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<TAddUserDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->EName->setText("Anna Druga");
    dialog->ELogin->setText("Anna");
    dialog->EPswd->setText("abc");
    dialog->EPswdConfirm->setText("abc");
    dialog->BOk->click();
    // The refused OK leaves the dialog open with the login cleared, so the handler must cancel it
    // itself; otherwise the trigger below would not come back.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->ELogin->text().isEmpty());
    dialog->BCancel->click();
  });
  panel.ActAddUser->trigger();
  EXPECT_EQ(prompts.Warnings, QStringList{QString::fromUtf8(
                                  "Login \"Anna\" jest już zajęty\r\nProszę użyć innego loginu.")});
  // Still the two accounts from the start: neither the refused OK nor the cancel stored anything.
  EXPECT_EQ(store.Count(), 2);
}

TEST_F(AdminPanel, TheAdministratorBoxIsKeptForTheNextNewAccount) {  // #16
  AddUser("Administrator", "admin", "tajne1", 2 | kAdministratorBits);
  Select(0);
  // The edit is cancelled, yet opening it has already set the box and the level from the
  // administrator's account. The new-account dialog opened next is expected to start from those
  // two values, while its login is empty.
  WhenModalShows([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  panel.ActChangeProperties->trigger();

  // Both start at values the checks below reject, so a handler that never ran cannot pass for a
  // right answer.
  bool admin = false;
  int level = -1;
  WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<TAddUserDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Nowy użytkownik"));
    EXPECT_TRUE(dialog->EName->isEnabled());
    EXPECT_TRUE(dialog->ELogin->text().isEmpty());
    admin = dialog->CBAdmin->isChecked();
    level = dialog->CBRights->currentIndex();
    dialog->EName->setText("Kierownik");
    dialog->ELogin->setText("szef");
    dialog->EPswd->setText("abc");
    dialog->EPswdConfirm->setText("abc");
    dialog->BOk->click();
  });
  panel.ActAddUser->trigger();
  EXPECT_TRUE(admin);
  EXPECT_EQ(level, 2);
  ASSERT_EQ(store.Count(), 2);
  // The box and the level are left untouched in the handler, so the new account gets the rights
  // carried over from the account viewed before it.
  EXPECT_EQ(Read(1).Rights, 2 | kAdministratorBits);
  EXPECT_EQ(Row(1)[0], "Kierownik");
}

TEST_F(AdminPanel, NewRightsAndExpiryKeepALockedAccountLocked) {  // #16
  AddUser("Administrator", "admin", "tajne1", 2 | kAdministratorBits);
  AddUser("Operator", "oper", "tajne2", 1);
  ASSERT_TRUE(store.LockUser(1));
  panel.RebuildUsers();
  Select(1);
  WhenModalShows([](QWidget* modal) {
    auto* dialog = qobject_cast<TNewRightsDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Nowe uprawnienia");
    // The level is shown as it is once unlocked: the stored word is the complement of 1, and the
    // dialog must offer 1, not a value worked out from the complement.
    EXPECT_EQ(dialog->CBRights->currentIndex(), 1);
    dialog->CBRights->setCurrentIndex(2);
    dialog->BOk->click();
  });
  panel.ActNewRights->trigger();
  // The level in the list changes while the picture stays that of a lock, so the new rights must
  // be stored in their locked form.
  EXPECT_EQ(Icon(1), 1) << "still locked";
  EXPECT_EQ(Row(1)[1], "Wysokie");

  // Two years on from today stays inside the dialog's range however late the test is run; a fixed
  // date would one day fall behind it.
  const QDate later = QDate::currentDate().addYears(2);
  Select(1);
  WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<TChangeExpTimeDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Ustaw datę wygaśnięcia konta "));
    EXPECT_EQ(dialog->DTPExpires->date(), kExpires.date());
    dialog->DTPExpires->setDate(later);
    dialog->BOk->click();
  });
  panel.ActExpTime->trigger();
  EXPECT_EQ(Icon(1), 1) << "still locked";
  // The control sets the date alone, so the noon of kExpires has to survive the change.
  EXPECT_EQ(Row(1)[3], later.toString("d.MM.yyyy") + " 12:00:00") << "the hour is kept";

  // Unlocking is the proof of what was stored: if the new level had been written in the wrong
  // form, undoing the lock would not give 2.
  ASSERT_TRUE(store.UnlockUser(1));
  const auto login = store.Authenticate("oper", "tajne2");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->Rights, 2);
  EXPECT_TRUE(prompts.Errors.isEmpty());
}

// Changes outside the administrator's rights are refused by the store; the panel says so.
TEST_F(AdminPanel, ARefusedChangeIsReported) {  // #16
  AddUser("Operator", "oper", "tajne2", 1);
  // Lowered after the account has been added. The dialog still opens and is accepted with level 2;
  // the refusal comes on saving, so it is reported as an error and the stored level stays 1.
  session.Rights = 1;
  Select(0);
  WhenModalShows([](QWidget* modal) {
    qobject_cast<TNewRightsDlg*>(modal)->CBRights->setCurrentIndex(2);
    qobject_cast<TNewRightsDlg*>(modal)->BOk->click();
  });
  panel.ActNewRights->trigger();
  EXPECT_EQ(prompts.Errors.size(), 1);
  EXPECT_EQ(Read(0).Rights, 1);
}

// ---- alarm history -----------------------------------------------------------------------

TAlarmHistoryRecord History(int32_t user, int16_t address, int16_t version, int16_t model,
                            uint32_t code, bool reset, bool connected) {
  TAlarmHistoryRecord record;
  // All records share one time, so their order in the list can come from their place in the file
  // alone.
  record.Time = kDay;
  record.UserIndex = user;
  record.Address = address;
  // The version is held in tenths: 31 is shown as "3,1", 25 as "2,5", while 30 and 100 drop the
  // zero after the comma and appear as "3" and "10".
  record.Version = version;
  record.Model = model;
  record.Code = code;
  record.Reset = reset;
  record.Connected = connected;
  return record;
}

void WriteHistory(const testing::TempHome& home, const std::vector<TAlarmHistoryRecord>& records) {
  // The file is the plain memory image of the records, one after another, so its layout follows
  // TAlarmHistoryRecord. No checksum is stored with it, so the panel takes such a file for one
  // changed from outside.
  home.WriteFile("data.dsh", QByteArray(reinterpret_cast<const char*>(records.data()),
                                        int(records.size() * sizeof(TAlarmHistoryRecord))));
}

TEST_F(AdminPanel, AlarmHistoryRows) {  // #16
  AddUser("Administrator", "admin", "tajne1", 2 | kAdministratorBits);
  // The rows cover the choices of the formatter. A code other than 0 wins over the connection, as
  // the last row shows; it is written in hex with at least four digits, so 0x1F gives 001F and
  // 0x12345 keeps all five. With code 0 the connection decides between "Ok" and not connected.
  // Models 99 and below are KVR, 100 and up TQ. Users -1 and 7 have no account and are shown as
  // the guest.
  const struct {
    TAlarmHistoryRecord record;
    QStringList texts;
    int icon;
  } cases[] = {
      {History(0, 3, 31, 23, 0x201, false, true),
       {"15.12.2026 14:05:09", "Kod alarmu0201", "3", "KVR23", "3,1", "Administrator"},
       1},
      {History(0, 3, 31, 240, 0x1F, true, true),
       {"15.12.2026 14:05:09", "Kod resetu001F", "3", "TQ240", "3,1", "Administrator"},
       3},
      {History(-1, 12, 30, 99, 0, false, true),
       {"15.12.2026 14:05:09", "Ok", "12", "KVR99", "3", QString::fromUtf8("Gość")},
       5},
      {History(0, 1, 100, 100, 0, false, false),
       {"15.12.2026 14:05:09", QString::fromUtf8("Niepodłączony"), "1", "TQ100", "10",
        "Administrator"},
       0},
      {History(7, 255, 25, -1, 0x12345, false, false),
       {"15.12.2026 14:05:09", "Kod alarmu12345", "255", "KVR-1", "2,5", QString::fromUtf8("Gość")},
       1},
  };
  // The records lie between their expected texts in `cases`, and the file needs them side by side,
  // hence the copy.
  std::vector<TAlarmHistoryRecord> records;
  for (const auto& c : cases) records.push_back(c.record);
  WriteHistory(home, records);

  panel.show();
  panel.PageControl->setCurrentIndex(1);
  // The count is in the caption as soon as the tab is shown, before the rows have finished
  // loading.
  EXPECT_EQ(panel.PageControl->tabText(1), QString::fromUtf8("Historia alarmów (5)"));
  TRecordModel& model = *panel.LVAlarms->Model();
  // The rows arrive through the event loop, so it has to run until the model reports that it is
  // complete.
  ASSERT_TRUE(PumpUntil([&model] { return model.Complete(); }, 60000));
  ASSERT_EQ(model.RowCount(), 5);
  // The newest record first.  // #20
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(row);
    // The list is the file backwards: row 0 shows case 4, and row 4 shows case 0.
    EXPECT_EQ(model.Row(row).Cells, cases[4 - row].texts);
    EXPECT_EQ(model.Row(row).Icon, cases[4 - row].icon);
  }
  // Written from outside: the view records the checksum difference.
  EXPECT_TRUE(
      ReadEventHistory().join('\n').contains("Niepoprawny plik :" + TAlarmLog::AlarmHistoryPath()));
}

// Runs one record through the formatter alone, without file or panel, as the same raw bytes that
// the history file holds.
TRecordRow RowOf(const TAlarmHistoryRecord& record) {
  return TAlarmHistoryFormat().Row(
      QByteArray(reinterpret_cast<const char*>(&record), sizeof record));
}

// A damaged file may hold any double as a time; only a real date is shown.
TEST(AlarmHistoryRow, ADamagedTimeShowsNoDate) {  // #16
  LocaleGuard locale(Polish());
  // Besides NaN and the huge values, the list holds the first day past each end: 2958466 is the
  // day after 31 December 9999, and -693594 the day before 1 January of year 1. NaN makes every
  // comparison false, so a test for "too small or too large" would let it through.
  for (double time : {std::nan(""), 1e300, -1e300, 2958466.0, -693594.0}) {
    SCOPED_TRACE(time);
    TAlarmHistoryRecord record = History(-1, 1, 31, 23, 0, false, true);
    record.Time = time;
    EXPECT_EQ(RowOf(record).Cells.value(0), "");
  }
  TAlarmHistoryRecord last = History(-1, 1, 31, 23, 0, false, true);
  // The other side of the limit: day 2958465 is the last one accepted, and its fraction .5 is half
  // a day. The check must therefore let fractions of that day through and not stop at its
  // midnight.
  last.Time = 2958465.5;  // 31 December 9999, noon
  EXPECT_EQ(RowOf(last).Cells.value(0), "31.12.9999 12:00:00");
}

TEST_F(AdminPanel, WithoutAHistoryFileTheCaptionStays) {  // #16
  panel.show();
  panel.PageControl->setCurrentIndex(1);
  // With no file there is no count, and the caption keeps the spelling it was built with. An empty
  // file is another case: the clearing test below expects "(0)" for it.
  EXPECT_EQ(panel.PageControl->tabText(1), "Historia alarmow");
  EXPECT_EQ(panel.LVAlarms->Model()->RowCount(), 0);
}

TEST_F(AdminPanel, ClearingKeepsTheCountUntilTheTabIsShownAgain) {  // #16
  WriteHistory(home,
               {History(-1, 1, 31, 23, 1, false, true), History(-1, 2, 31, 23, 0, false, true)});
  // Records the checksum of the file just written, so it counts as the station's own and showing
  // the tab has no difference to report.
  StoreChecksum("SAHFCRC", TAlarmLog::AlarmHistoryPath());
  panel.show();
  panel.PageControl->setCurrentIndex(1);
  ASSERT_EQ(panel.PageControl->tabText(1), QString::fromUtf8("Historia alarmów (2)"));
  ASSERT_TRUE(PumpUntil([this] { return panel.LVAlarms->Model()->RowCount() == 2; }, 60000));
  panel.ActClear->trigger();
  EXPECT_EQ(panel.LVAlarms->Model()->RowCount(), 0) << "emptied at once, without a question";
  EXPECT_TRUE(prompts.Questions.isEmpty());
  EXPECT_EQ(QFileInfo(TAlarmLog::AlarmHistoryPath()).size(), 0);
  // The rows are gone but the caption still says 2: the count is taken when the tab is shown, not
  // when the history is cleared.
  EXPECT_EQ(panel.PageControl->tabText(1), QString::fromUtf8("Historia alarmów (2)"));
  // Going to another tab and back is needed, because choosing the tab that is already current
  // changes nothing and would not count again.
  panel.PageControl->setCurrentIndex(0);
  panel.PageControl->setCurrentIndex(1);
  EXPECT_EQ(panel.PageControl->tabText(1), QString::fromUtf8("Historia alarmów (0)"));
  EXPECT_TRUE(ReadEventHistory().join('\n').contains(
      QString::fromUtf8("Pliki historii został wyczyszczony: ") + TAlarmLog::AlarmHistoryPath()));
}

// Has pdftotext write to standard output; -layout keeps the cells of a printed row on one line,
// which the count of lines below relies on. A program that is missing, too slow or fails gives an
// empty string, which the caller reports.
QString PdfText(const QString& path) {
  QProcess process;
  process.start("pdftotext", {"-layout", path, "-"});
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return QString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The print dialog is answered with its own OK; the printer was pointed at a PDF file before,
// as an operator would choose "Print to File".
TEST_F(AdminPanel, PrintingTheHistoryPutsItsRowsOnPaper) {  // #16
  AddUser("Administrator", "admin", "tajne1", 2 | kAdministratorBits);
  // One alarm and one reset, with different models and users, so each piece of text looked for
  // below can be traced to its record.
  WriteHistory(
      home, {History(0, 3, 31, 23, 0x201, false, true), History(-1, 4, 31, 240, 0x1F, true, true)});
  panel.show();
  panel.PageControl->setCurrentIndex(1);
  const QString pdf = home.Path("historia.pdf");
  panel.Printer().setOutputFormat(QPrinter::PdfFormat);
  panel.Printer().setOutputFileName(pdf);
  // The handler accepts whatever dialog comes up, so this flag tells whether it was the print
  // dialog. It also stays false if no dialog appeared at all.
  bool dialogShown = false;
  WhenModalShows([&](QWidget* modal) {
    dialogShown = qobject_cast<QPrintDialog*>(modal) != nullptr;
    static_cast<QDialog*>(modal)->accept();
  });
  panel.ActPrint->trigger();
  EXPECT_TRUE(dialogShown);
  // Stops here if nothing was printed, since the steps below need a file to read.
  ASSERT_TRUE(QFileInfo::exists(pdf));
  const QString text = PdfText(pdf);
  ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) reads the file";
  for (const char* piece : {"15.12.2026 14:05:09", "Kod alarmu0201", "KVR23", "3,1",
                            "Administrator", "Kod resetu001F", "TQ240", "Gość"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(piece))) << piece << "\n" << text.toStdString();
  const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(lines.filter("15.12.2026").size(), 2) << "one line per record";
  // The document is titled with the date and time of printing.
  QProcess info;
  info.start("pdfinfo", {pdf});
  ASSERT_TRUE(info.waitForFinished(60000));
  const QString title = QString::fromUtf8(info.readAllStandardOutput())
                            .split('\n')
                            .filter(QRegularExpression("^Title:"))
                            .value(0);
  EXPECT_TRUE(title.contains(QDate::currentDate().toString("d.MM.yyyy"))) << title.toStdString();
}

TEST_F(AdminPanel, PrintCancelledPrintsNothing) {  // #16
  WriteHistory(home, {History(0, 3, 31, 23, 0x201, false, true)});
  panel.show();
  panel.PageControl->setCurrentIndex(1);
  const QString pdf = home.Path("historia.pdf");
  panel.Printer().setOutputFormat(QPrinter::PdfFormat);
  // The printer is pointed at a file although nothing should be printed: had the cancel been
  // ignored, the file would exist, and that is what the last check looks for.
  panel.Printer().setOutputFileName(pdf);
  WhenModalShows([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  panel.ActPrint->trigger();
  EXPECT_FALSE(QFileInfo::exists(pdf));
}

TEST_F(AdminPanel, EventHistoryTabShowsTheEvents) {  // #16
  ASSERT_TRUE(RecordEvent(QString::fromUtf8("Zdarzenie próbne")));
  panel.show();
  panel.PageControl->setCurrentIndex(2);
  TRecordModel& model = *panel.MEvents->Model();
  ASSERT_TRUE(PumpUntil([&model] { return model.Complete(); }, 60000));
  ASSERT_EQ(model.RowCount(), 1);
  EXPECT_EQ(model.Row(0).Cells.value(1), QString::fromUtf8("Zdarzenie próbne"));
  // The event carries the time of the run, so the start of the date, the current year and a slash,
  // is all that is compared.
  EXPECT_TRUE(model.Row(0).Cells.value(0).startsWith(QString::number(QDate::currentDate().year()) +
                                                     "/"));

  ASSERT_TRUE(RecordEvent("Drugie"));
  // Leaving the tab and coming back is what loads the second event; recording it does not by
  // itself have to change the list already on show.
  panel.PageControl->setCurrentIndex(0);
  panel.PageControl->setCurrentIndex(2);
  ASSERT_TRUE(PumpUntil([&model] { return model.Complete(); }, 60000));
  EXPECT_EQ(model.RowCount(), 2) << "reloaded when shown";
  EXPECT_EQ(model.Row(0).Cells.value(1), "Drugie") << "the newest first";  // #20
}

// "Dziennik operacji": data.dsj as the journal writes it, newest first, read anew when shown.
TEST_F(AdminPanel, JournalTabShowsTheJournalNewestFirst) {  // #20
  home.WriteFile("data.dsj",
                 ToCp1250(QString::fromUtf8(
                     "2026/12/15 08:00:00.000\tGość\t—\tZalogowanie\t\r\n"
                     "2026/12/15 08:01:00.000\tJan\tSerwerownia (adres 6)\tBieg\t1 -> 2\r\n")));
  panel.show();
  // The tab is found by its page, so the test holds wherever the tab stands; -1 would mean that
  // the page is not there.
  const int tab = panel.PageControl->indexOf(panel.TSJournal);
  ASSERT_GE(tab, 0);
  EXPECT_EQ(panel.PageControl->tabText(tab), "Dziennik operacji");
  panel.PageControl->setCurrentIndex(tab);
  TRecordModel& model = *panel.LVJournal->Model();
  ASSERT_TRUE(PumpUntil([&model] { return model.Complete(); }, 60000));
  ASSERT_EQ(model.RowCount(), 2);
  EXPECT_EQ(model.Row(0).Cells, (QStringList{"2026/12/15 08:01:00.000", "Jan",
                                             "Serwerownia (adres 6)", "Bieg", "1 -> 2"}));
  EXPECT_EQ(model.Row(1).Cells.value(1), QString::fromUtf8("Gość"));

  // The new line is added past ToCp1250, so the dash for "no device" is given as its code page
  // 1250 byte, 0x97.
  home.WriteFile("data.dsj", home.ReadFile("data.dsj") +
                                 "2026/12/15 08:02:00.000\tJan\t\x97\tWylogowanie\t\r\n");
  panel.PageControl->setCurrentIndex(0);
  panel.PageControl->setCurrentIndex(tab);
  // Complete() alone could still be true from the first load, so the wait also asks for the third
  // row.
  ASSERT_TRUE(PumpUntil([&model] { return model.Complete() && model.RowCount() == 3; }, 60000));
  EXPECT_EQ(model.Row(0).Cells.value(3), "Wylogowanie");
}

// The tab reads what the station's journal writes, not only hand-written lines: a name with
// Polish letters (code page 1250), a TAB inside a detail (written as a space), no device ("—").
TEST_F(AdminPanel, JournalTabReadsTheLinesTheJournalWrites) {  // #20
  TJournal journal;
  // A fixed clock gives both lines the same known time down to the millisecond, so whole rows can
  // be compared. Their order must then come from their place in the file.
  journal.Clock = [] { return ToTDateTime(QDateTime(QDate(2026, 12, 15), QTime(8, 1, 2, 345))); };
  const QString device = TJournal::DeviceText(QString::fromUtf8("Klimatyzacja piętro"), 5);
  ASSERT_TRUE(journal.Write(TJournalAction::Gear, device, "I bieg -> II bieg"));
  // Written as it is, the TAB would end the detail early and open a sixth field. The empty device
  // must be filled in by the journal too, as the dash expected below.
  ASSERT_TRUE(journal.Write(TJournalAction::GroupSettings, QString(), "SV1 = 21,5\tGEAR = I bieg"));

  panel.show();
  panel.PageControl->setCurrentIndex(panel.PageControl->indexOf(panel.TSJournal));
  TRecordModel& model = *panel.LVJournal->Model();
  ASSERT_TRUE(PumpUntil([&model] { return model.Complete(); }, 60000));
  ASSERT_EQ(model.RowCount(), 2);
  const QString guest = QString::fromUtf8("Gość");
  // Row 1 is the line written first. The journal was given no user here, so both lines name the
  // guest.
  EXPECT_EQ(model.Row(1).Cells,
            (QStringList{"2026/12/15 08:01:02.345", guest,
                         QString::fromUtf8("Klimatyzacja piętro (adres 5)"), "Bieg",
                         "I bieg -> II bieg"}));
  EXPECT_EQ(model.Row(0).Cells,
            (QStringList{"2026/12/15 08:01:02.345", guest, QString::fromUtf8("—"),
                         "Ustawienia zbiorowe", "SV1 = 21,5 GEAR = I bieg"}));
}

// "Powiadomienia": the notification log as the sender writes it, the last sends first.
TEST_F(AdminPanel, NotifyTabShowsTheLastSendsNewestFirst) {  // #28
  // Writes to the default path, which lies in the test's home, so the panel finds the file without
  // being told where it is.
  TNotifyLog notifyLog(TNotifyLog::DefaultPath());
  const QString recipient = QString::fromUtf8("Dyżur (e-mail jan@firma.pl)");
  const QString event =
      QString::fromUtf8("ALARM Wentylacja lakierni (adres 3): Zabrudzenie filtrów, 02:14:07");
  // The failed try is written first and the successful one second, so the successful one has to
  // appear on top.
  ASSERT_TRUE(notifyLog.Append(recipient, event, QString::fromUtf8("błąd, ponowienie za 30 s"),
                               QString::fromUtf8("Serwer smtp:587 nie przyjmuje połączeń.")));
  ASSERT_TRUE(notifyLog.Append(recipient, event, QString::fromUtf8("wysłane (próba 2)"),
                               QString::fromUtf8("Serwer smtp:587 przyjął wiadomość. [250 OK]")));
  panel.show();
  const int tab = panel.PageControl->indexOf(panel.TSNotify);
  ASSERT_GE(tab, 0);
  panel.PageControl->setCurrentIndex(tab);
  TRecordModel& model = *panel.LVNotify->Model();
  ASSERT_TRUE(PumpUntil([&model] { return model.Complete(); }, 60000));
  ASSERT_EQ(model.RowCount(), 2);
  EXPECT_EQ(model.Format().Columns(), (QStringList{"Czas", "Odbiorca", "Zdarzenie", "Wynik",
                                                   QString::fromUtf8("Odpowiedź")}));
  const QStringList newest = model.Row(0).Cells;
  // The log stamps its lines with the time of the run, so the form alone is checked: date with
  // slashes, time and three digits of milliseconds. The other four cells are known and are
  // compared exactly.
  EXPECT_TRUE(QRegularExpression("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")
                  .match(newest.value(0))
                  .hasMatch())
      << newest.value(0).toStdString();
  EXPECT_EQ(newest.mid(1),
            (QStringList{recipient, event, QString::fromUtf8("wysłane (próba 2)"),
                         QString::fromUtf8("Serwer smtp:587 przyjął wiadomość. [250 OK]")}));
  EXPECT_EQ(model.Row(1).Cells.value(3), QString::fromUtf8("błąd, ponowienie za 30 s"));
  // A line written by the log itself must be read as a whole one; the commas, colons and brackets
  // in its texts must not make it look damaged.
  EXPECT_FALSE(model.Row(0).Damaged);
}

// The same guard as the alarm history's tab: a journal edited outside the station is recorded
// when the tab shows it, not only at the journal's next line.
TEST_F(AdminPanel, JournalEditedOutsideIsAnEventWhenTheTabShowsIt) {  // #17
  TJournal journal;
  ASSERT_TRUE(journal.Write(TJournalAction::Login, QString(), QString()));
  QByteArray edited = home.ReadFile("data.dsj");
  // In code page 1250 the name takes four bytes, as many as "Jan!", so the file keeps its length
  // and just its checksum can give the change away.
  edited.replace(ToCp1250(QString::fromUtf8("Gość")), "Jan!");  // same size
  home.WriteFile("data.dsj", edited);
  const QString event = "Niepoprawny plik :" + TJournal::Path();
  // Nothing has noticed the edit yet, so the event found after the tab is shown must come from
  // showing it.
  ASSERT_FALSE(ReadEventHistory().join('\n').contains(event));

  panel.show();
  panel.PageControl->setCurrentIndex(panel.PageControl->indexOf(panel.TSJournal));
  // Checked before the event loop runs again: the comparison belongs to showing the tab and does
  // not wait for the rows to load.
  EXPECT_TRUE(ReadEventHistory().join('\n').contains(event));
  TRecordModel& model = *panel.LVJournal->Model();
  ASSERT_TRUE(PumpUntil([&model] { return model.Complete(); }, 60000));
  EXPECT_EQ(model.Row(0).Cells.value(1), "Jan!") << "shown as it stands";
}

}  // namespace
}  // namespace scopera
