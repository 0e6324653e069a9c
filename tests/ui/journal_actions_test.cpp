// The journal lines of what operators do in the windows: logging in and out, the tree's
// renames, switching and resets, and every change of the administrator panel.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "admin/add_user_dialog.h"
#include "admin/admin_panel.h"
#include "admin/expiry_dialog.h"
#include "admin/expiry_picker.h"
#include "admin/new_rights_dialog.h"
#include "alarms/alarm_log.h"
#include "devicetree/device_list.h"
#include "devicetree/device_tree_view.h"
#include "devicetree/tree_node.h"
#include "integrity/journal.h"
#include "platform/date_time.h"
#include "platform/program_folder.h"
#include "support/cheap_passwords.h"
#include "support/test_text.h"
#include "ui/modal_driver.h"
#include "ui/operator_station.h"
#include "ui/warning_prompts.h"
#include "users/user_store.h"

namespace scopera {
namespace {

using testing::WhenModalShows;

// Action and details of each line, in order.
QStringList Lines(const std::vector<TJournalRecord>& records) {
  // Each record becomes "user | device | action | details", so a single list comparison checks the
  // number of lines, their order and all four fields. Empty details leave a trailing "| ".
  QStringList lines;
  for (const TJournalRecord& record : records)
    lines << record.User + " | " + record.Device + " | " + record.Action + " | " + record.Details;
  return lines;
}

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// A running station with the account "anna" added. Its tests log in first, which writes a journal
// line of its own, so most of them drop that line with mid(1) before comparing.
class StationJournal : public testing::OperatorStation {
 protected:
  void SetUp() override {
    OperatorStation::SetUp();
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs without the
    // account.
    ASSERT_TRUE(main->Session().Users.AddUser("Anna Technik", "anna", "tajne1", 2, Now() + 30));
  }
  // tree.dtf with a group "Hala" of devices 5 and 7 and a loose device 9, all of model 23.
  void LoadTree() {
    QByteArray text;
    // Parent names the section a node hangs under, with -1 for the top level, so 5 and 7 lie in
    // "Hala" and 9 stands beside it.
    const char* sections[] = {"[0]\r\nParent=-1\r\nName=Hala\r\n",
                              "[1]\r\nParent=0\r\nName=Nawiew\r\nAddress=5\r\nDeviceID=23\r\n",
                              "[2]\r\nParent=0\r\nName=Wywiew\r\nAddress=7\r\nDeviceID=23\r\n",
                              "[3]\r\nParent=-1\r\nName=Biuro\r\nAddress=9\r\nDeviceID=23\r\n"};
    for (const char* section : sections) text += section;
    home.WriteFile("Library/tree.dtf", text);
    // Four sections but a result of 3: "Hala" has no address and is a group, not a device.
    ASSERT_EQ(main->DeviceList()->LoadTree(LibraryDir() + "tree.dtf"), 3);
    // Gives each device of the controller the text of its tree node, the name the expected lines
    // carry, as in "Nawiew (adres 5)". The loop after it takes commands off the front until the
    // queue is empty, so a test starts with none waiting.
    for (int address : {5, 7, 9}) main->Controller()->FindDevice(address)->Rename(
        main->DeviceList()->NodeOf(main->Controller()->FindDevice(address))->text(0));
    while (main->Controller()->QueueLength() > 0) main->Controller()->RemoveCommand(0);
  }
  // The match is exact and searches below the groups too. Gives nullptr when nothing fits, and
  // Select dereferences what it gets, so a test must ask for a name that is in the tree at that
  // moment.
  QTreeWidgetItem* Named(const QString& text) {
    const auto found =
        main->DeviceList()->Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
  void Select(QTreeWidgetItem* item) {
    TDeviceTreeView* tree = main->DeviceList()->Tree();
    tree->clearSelection();
    item->setSelected(true);
    // NoUpdate moves the current item without touching the selection made just before.
    tree->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    // Brings the actions in line with the new selection; trigger() on a disabled QAction does
    // nothing.
    main->DeviceList()->ValidateMenu();
  }
};

TEST_F(StationJournal, LoginAndLogoutNameWhoLoggedInAndOut) {  // #17
  LogIn("anna", "tajne1");
  // Called while Anna is logged in, this logs her out, so the empty name and password are not
  // tried as a login.
  LogIn("", "");
  LogIn("anna", "zle");  // a failed login is the login log's, not the journal's
  EXPECT_EQ(Lines(ReadJournal()),
            (QStringList{Utf8("Anna Technik | — | Zalogowanie | "),
                         Utf8("Anna Technik | — | Wylogowanie | ")}));
}

TEST_F(StationJournal, RenamesInTheTree) {  // #17
  LoadTree();
  LogIn("anna", "tajne1");
  TFDeviceList& list = *main->DeviceList();
  for (const auto& [node, name] : {std::pair{"Nawiew", "Nawiew główny"}, {"Hala", "Hala A"}}) {
    Select(Named(Utf8(node)));
    // Stands in for the name question: true means OK, and the new name goes out through the
    // pointer. The converted name is captured by value, so the function does not depend on the
    // loop variables.
    list.AskNewName = [name = Utf8(name)](const QString&, const QString&, QString* answer) {
      *answer = name;
      return true;
    };
    list.ActRename->trigger();
  }
  Select(Named("Biuro"));
  // Answers OK without touching the text, which counts as no rename and must write no line.
  list.AskNewName = [](const QString&, const QString&, QString*) { return true; };  // unchanged
  list.ActRename->trigger();
  // A device is named in the device column. A group is no device, so that column holds a dash and
  // the group's name moves into the details.
  EXPECT_EQ(Lines(ReadJournal()).mid(1),
            (QStringList{Utf8("Anna Technik | Nawiew (adres 5) | Zmiana nazwy | \"Nawiew\" -> "
                              "\"Nawiew główny\""),
                         Utf8("Anna Technik | — | Zmiana nazwy | grupa \"Hala\" -> \"Hala A\"")}));
}

TEST_F(StationJournal, SwitchingAGroupIsOneLinePerDevice) {  // #17
  LoadTree();
  LogIn("anna", "tajne1");
  Select(Named("Hala"));
  // One trigger on "Hala" reaches devices 5 and 7 and gives two lines in tree order; "Biuro" lies
  // outside the group and gives none.
  main->DeviceList()->ActSwitchAllOff->trigger();
  EXPECT_EQ(Lines(ReadJournal()).mid(1),
            (QStringList{Utf8("Anna Technik | Nawiew (adres 5) | Wyłączenie | "),
                         Utf8("Anna Technik | Wywiew (adres 7) | Wyłączenie | ")}));
}

TEST_F(StationJournal, AResetInAGroupNamesTheBitsOfEachDevice) {  // #17
  LoadTree();
  LogIn("anna", "tajne1");
  // Device 7 alone gets an alarm bit. Device 5 in the same group has nothing to reset and must
  // give no line; for 7 the word 0x0010 appears as four hex digits, "0010 -> 0000".
  main->Controller()->FindDevice(7)->Sample.AlarmWord = 0x0010;
  Select(Named("Hala"));
  main->DeviceList()->ActResetAllAlarms->trigger();
  EXPECT_EQ(Lines(ReadJournal()).mid(1),
            QStringList{Utf8("Anna Technik | Wywiew (adres 7) | Kasowanie alarmów | Kod alarmu "
                             "0010 -> 0000 (Alarm przeciwpożarowy)")});
}

// ---- the administrator panel -----------------------------------------------------------------

const QDateTime kExpires(QDate(2030, 5, 16), QTime(12, 0));

// The administrator panel on its own, with a fake session in place of a real login. The store
// holds the administrator in row 0 and the operator in row 1, and the tests pick accounts by these
// rows.
class PanelJournal : public ::testing::Test {
 protected:
  PanelJournal()
      : locale(testing::Polish()), log(&session), journal(&session),
        panel(store, session, log, prompts) {
    session.Rights = 2 | kAdministratorBits;
    session.UserIndex = 0;
    session.UserName = "Administrator";
    panel.Journal = &journal;
    // EXPECT_TRUE and not ASSERT_TRUE: the fatal form contains a return statement that a
    // constructor does not allow.
    EXPECT_TRUE(store.AddUser("Administrator", "admin", "tajne1", 2 | kAdministratorBits,
                              ToTDateTime(kExpires)));
    EXPECT_TRUE(store.AddUser("Operator", "oper", "tajne2", 1, ToTDateTime(kExpires)));
    // Comes after both accounts are added, so that the list has the rows Select picks.
    panel.RebuildUsers();
  }
  void Select(int row) { panel.LVUsers->setCurrentItem(panel.LVUsers->topLevelItem(row)); }
  // Checks the user and device of each line on the way, so a test that calls it compares only
  // "action: details".
  QStringList Details() {
    QStringList details;
    for (const TJournalRecord& record : ReadJournal()) {
      EXPECT_EQ(record.User, "Administrator");
      EXPECT_EQ(record.Device, QString::fromUtf8("—"));
      details << record.Action + ": " + record.Details;
    }
    return details;
  }

  testing::TempHome home;
  testing::CheapPasswordVerifiers cheapPasswords;
  testing::LocaleGuard locale;
  testing::FakeSession session;
  TUserStore store;
  TAlarmLog log;
  TJournal journal;
  testing::WarningPrompts prompts;
  // Declared last because it is built from the store, session, log and prompts above, and is
  // destroyed before them.
  TFAdminPanel panel;
};

// Makes one change after another through the panel's actions and then compares the whole journal.
// Each callback is armed just before the action that opens its dialog.
TEST_F(PanelJournal, EveryChangeOfAnAccountIsALineWithoutItsSecrets) {  // #17
  WhenModalShows([](QWidget* modal) {
    auto* dialog = qobject_cast<TAddUserDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->EName->setText("Piotr Nowy");
    dialog->ELogin->setText("piotr");
    dialog->EPswd->setText("sekret9");
    dialog->EPswdConfirm->setText("sekret9");
    dialog->CBRights->setCurrentIndex(0);
    dialog->CBAdmin->setChecked(false);
    dialog->DTPExpires->setDateTime(kExpires);
    dialog->BOk->click();
  });
  panel.ActAddUser->trigger();

  // The new account is listed after the existing ones, so row 1 is still the operator here and in
  // the steps below.
  Select(1);
  WhenModalShows([](QWidget* modal) {
    auto* dialog = qobject_cast<TAddUserDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->ELogin->setText("operator");
    dialog->EPswd->setText("sekret8");
    dialog->EPswdConfirm->setText("sekret8");
    // The operator was added with rights 1, written as "Średnie". Index 2 gives "Wysokie", and
    // index 0 in the next dialog gives "Podstawowe", so the two lines continue from one another.
    dialog->CBRights->setCurrentIndex(2);
    dialog->BOk->click();
  });
  panel.ActChangeProperties->trigger();

  Select(1);
  WhenModalShows([](QWidget* modal) {
    auto* dialog = qobject_cast<TNewRightsDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->CBRights->setCurrentIndex(0);
    dialog->BOk->click();
  });
  panel.ActNewRights->trigger();

  Select(1);
  WhenModalShows([](QWidget* modal) {
    auto* dialog = qobject_cast<TChangeExpTimeDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    // setDate leaves the time of day alone, hence 12:00:00 on both sides of the expected line.
    dialog->DTPExpires->setDate(QDate(2031, 1, 2));
    dialog->BOk->click();
  });
  panel.ActExpTime->trigger();

  Select(1);
  panel.ActLock->trigger();  // the question is answered Yes
  Select(1);
  // The same action again: it locks an open account and unlocks a locked one.
  panel.ActLock->trigger();
  panel.ActClear->trigger();

  QStringList details = Details();
  // Stops the test on an empty list, from which takeFirst must not be called.
  ASSERT_FALSE(details.isEmpty());
  // The picker keeps the time of day of the moment the dialog opened.
  EXPECT_TRUE(details.takeFirst().startsWith(
      Utf8("Nowe konto: \"Piotr Nowy\": uprawnienia Podstawowe, ważne do 16.05.2030 ")));
  EXPECT_EQ(details,
            (QStringList{
                Utf8("Zmiana konta: \"Operator\": login zmieniony, hasło zmienione, uprawnienia "
                     "Średnie -> Wysokie"),
                Utf8("Zmiana konta: \"Operator\": uprawnienia Wysokie -> Podstawowe"),
                Utf8("Zmiana konta: \"Operator\": ważne do 16.05.2030 12:00:00 -> 2.01.2031 "
                     "12:00:00"),
                Utf8("Zablokowanie konta: \"Operator\""),
                Utf8("Odblokowanie konta: \"Operator\""),
                Utf8("Wyczyszczenie historii alarmów: ") + TAlarmLog::AlarmHistoryPath(),
            }));
  // Searches the raw bytes, not the parsed records, so a secret would be found in whichever field
  // it stood. The search minds case, so the names "Piotr Nowy" and "Operator" do not match the
  // logins "piotr" and "operator".
  const QByteArray bytes = home.ReadFile("data.dsj");
  for (const char* secret : {"sekret9", "sekret8", "piotr", "operator\t"})
    EXPECT_FALSE(bytes.contains(secret)) << secret;
}

TEST_F(PanelJournal, SavingALockedAccountSaysItIsUnlocked) {  // #17
  // Locked in the store directly, not through the panel, so the journal has no lock line and the
  // save is the sole entry.
  ASSERT_TRUE(store.LockUser(1));
  panel.RebuildUsers();
  Select(1);
  // OK is pressed with nothing edited, so the one difference left to report is that the account is
  // no longer locked.
  WhenModalShows([](QWidget* modal) { qobject_cast<TAddUserDlg*>(modal)->BOk->click(); });
  panel.ActChangeProperties->trigger();
  EXPECT_EQ(Details(), QStringList{Utf8("Zmiana konta: \"Operator\": odblokowane")});
}

TEST_F(PanelJournal, NothingIsWrittenForACancelledDialog) {  // #17
  Select(1);
  WhenModalShows([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  panel.ActChangeProperties->trigger();
  WhenModalShows([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  panel.ActAddUser->trigger();
  // The one answer is No, which stops the lock at its question; the two dialogs above were
  // rejected.
  prompts.Answers = {false};
  Select(1);
  panel.ActLock->trigger();
  EXPECT_TRUE(Details().isEmpty());
}

}  // namespace
}  // namespace scopera
