// "Połączenia": the phone book, its warnings, and the number handed to the link whatever the
// dialog's result.

#include "commsetup/calls_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include "commsetup/new_call_dialog.h"
#include "link/controller.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "sim_serial_port.h"
#include "support/fakes.h"
#include "support/temp_home.h"
#include "support/test_text.h"
#include "ui/modal_driver.h"

namespace scopera {
namespace {

using testing::WhenModalShows;

// Drives the phone-book dialog by calling its click handlers directly and answering the windows
// they open from a callback. The callback has to be registered with WhenModalShows before the call
// that opens the window, because that call returns only once the window is closed. Tests fill the
// list through Add and mark an entry through Choose, then check the rows, the chosen number and,
// after Execute, what reached the controller and Main.cfg.
class CallsDialog : public ::testing::Test {
 protected:
  // "Dodaj", the new-entry dialog filled in and confirmed; returns the name it proposed.
  QString Add(const QString& name, const QString& number) {
    // Captured by reference: the callback runs inside BAddClick below, so the local is still alive
    // when it is filled.
    QString proposed;
    WhenModalShows([&](QWidget* shown) {
      auto* entry = qobject_cast<TNewCallDlg*>(shown);
      ASSERT_NE(entry, nullptr);
      // Read before setText replaces the proposal with the caller's name.
      proposed = entry->EdName->text();
      entry->EdName->setText(name);
      entry->EdPhoneNo->setText(number);
      entry->BOk->click();
    });
    dialog.BAddClick();
    return proposed;
  }
  // Clears the old selection first, so at most one row is selected when the double-click handler
  // turns the selection into the choice. A row of -1 selects nothing, and the handler then drops
  // the earlier choice.
  void Choose(int row) {
    dialog.LVCalls->clearSelection();
    if (row >= 0) dialog.LVCalls->topLevelItem(row)->setSelected(true);
    dialog.LVCallsDblClick();
  }
  // The mark sits in the user data of column 0: 3 on the chosen entry, 2 on the others. A row
  // without it reads as 0 and matches neither; the row itself must exist.
  int Image(int row) { return dialog.LVCalls->topLevelItem(row)->data(0, Qt::UserRole).toInt(); }

  // Declared before the dialog, so the temporary home is in place when the dialog is built and
  // outlives it.
  testing::TempHome home;
  TCalsDlg dialog;
};

TEST_F(CallsDialog, ThirdEntryIsProposedAsPolaczenie3) {  // #16
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Połączenia"));
  EXPECT_EQ(dialog.NewCallDlg->windowTitle(), QString::fromUtf8("Nowe połączenie"));
  // The proposed number grows with the entries added, not with names in use: after "Biuro"
  // replaces the first proposal, the next one is still 2.
  EXPECT_EQ(Add("Biuro", "221234567"), QString::fromUtf8("Połączenie 1"));
  EXPECT_EQ(Add("Hala", "227654321"), QString::fromUtf8("Połączenie 2"));
  EXPECT_EQ(Add(QString::fromUtf8("Połączenie 3"), "0800"), QString::fromUtf8("Połączenie 3"));
  ASSERT_EQ(dialog.LVCalls->topLevelItemCount(), 3);
  EXPECT_EQ(dialog.LVCalls->topLevelItem(1)->text(0), "Hala");
  EXPECT_EQ(dialog.LVCalls->topLevelItem(1)->text(1), "227654321");
  EXPECT_EQ(Image(1), 2);
  EXPECT_FALSE(dialog.BEdit->isEnabled()) << "until an entry is chosen";

  // Cancelling the new entry adds nothing.
  WhenModalShows([](QWidget* shown) { qobject_cast<TNewCallDlg*>(shown)->BCancel->click(); });
  dialog.BAddClick();
  EXPECT_EQ(dialog.LVCalls->topLevelItemCount(), 3);
}

TEST_F(CallsDialog, DoubleClickChoosesTheSelectedEntry) {  // #16
  Add("Biuro", "221234567");
  Add("Hala", "227654321");
  Choose(1);
  EXPECT_EQ(Image(0), 2);
  EXPECT_EQ(Image(1), 3);
  EXPECT_EQ(dialog.ChosenName(), "Hala");
  EXPECT_EQ(dialog.ChosenNumber(), "227654321");
  EXPECT_TRUE(dialog.BEdit->isEnabled());
  Choose(-1);
  EXPECT_EQ(Image(1), 2);
  EXPECT_TRUE(dialog.ChosenNumber().isEmpty());
  EXPECT_FALSE(dialog.BEdit->isEnabled());
}

TEST_F(CallsDialog, OkWarnsOfWhatIsMissingAndIgnoreAcceptsIt) {  // #16
  // The order matters: row 0 is complete, and the table below refers to rows 1 and 2 as the ones
  // lacking a number and a name.
  Add("Biuro", "221234567");
  Add("Bez numeru", "");
  Add("", "229999999");
  const struct {
    const char* name;
    int choose;  // -1: nothing selected
    const char* warning;
  } cases[] = {
      {"nothing selected", -1, "Nie zaznaczono żadnego połączenia."},
      {"no number", 1, "Zaznaczone połączenie nie podanego numeru telefonu"},
      {"no name", 2, "Zaznaczone połączenie nie ma podanej nazwy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QMessageBox::StandardButton answer : {QMessageBox::Abort, QMessageBox::Ignore}) {
      Choose(c.choose);
      // The result outlives a call, so the Accepted left by one case's Ignore would make the next
      // case's Abort look accepted.
      dialog.setResult(0);
      QString shown;
      WhenModalShows([&](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        shown = message->text();
        EXPECT_NE(message->button(QMessageBox::Abort), nullptr);
        EXPECT_NE(message->button(QMessageBox::Ignore), nullptr);
        EXPECT_EQ(message->button(QMessageBox::Abort)->text(), "Przerwij");  // #24
        EXPECT_EQ(message->button(QMessageBox::Ignore)->text(), "Ignoruj");
        message->button(answer)->click();
      });
      dialog.BOkClick();
      EXPECT_EQ(shown, QString::fromUtf8(c.warning));
      // Compares two truth values: Abort must leave the result unaccepted, Ignore must accept it.
      EXPECT_EQ(dialog.result() == QDialog::Accepted, answer == QMessageBox::Ignore);
    }
  }
  Choose(0);
  // The loop ended on Ignore with Accepted; without this reset the last check would pass even if
  // BOkClick did nothing.
  dialog.setResult(0);
  dialog.BOkClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << "a whole entry closes without a word";
}

TEST_F(CallsDialog, CancellingStillSetsTheNumberOfTheChosenEntry) {  // #16
  TIniFile cfg(LibraryDir() + "Main.cfg");
  kvrsim::TSimBus bus;
  // Built after cfg and bus, so it is destroyed before the two objects it was given.
  TController controller(cfg, std::make_unique<kvrsim::TSimSerialPort>(bus),
                         std::make_unique<testing::FakeGateway>());
  Add("Biuro", "221234567");
  Add("Hala", "227654321");
  Choose(1);
  WhenModalShows([](QWidget* shown) { qobject_cast<TCalsDlg*>(shown)->BCancel->click(); });
  dialog.Execute(controller);
  EXPECT_EQ(controller.PhoneNo, "227654321");
  EXPECT_EQ(cfg.ReadString("Modem", "PhoneNo", "?"), "227654321");

  // Nothing chosen: the number is cleared.
  WhenModalShows([this](QWidget* shown) {
    // Has to happen while the dialog is open: opening makes the controller's number, now
    // 227654321, the choice again, which would undo an earlier Choose(-1).
    Choose(-1);
    qobject_cast<TCalsDlg*>(shown)->BCancel->click();
  });
  dialog.Execute(controller);
  EXPECT_EQ(controller.PhoneNo, "");
  // The "?" default tells a stored empty number from a missing key.
  EXPECT_EQ(cfg.ReadString("Modem", "PhoneNo", "?"), "");
}

// The number in use (stored by an earlier run, or chosen in this one) is the list's chosen entry
// when the dialog opens: "Anuluj" keeps it.
TEST_F(CallsDialog, CancellingKeepsTheNumberInUse) {  // #24
  TIniFile cfg(LibraryDir() + "Main.cfg");
  // Written before the controller is built, because its constructor is what picks the number up.
  cfg.WriteString("Modem", "PhoneNo", "221234567");
  kvrsim::TSimBus bus;
  TController controller(cfg, std::make_unique<kvrsim::TSimSerialPort>(bus),
                         std::make_unique<testing::FakeGateway>());
  ASSERT_EQ(controller.PhoneNo, "221234567");
  QString chosenWhenShown;
  WhenModalShows([&](QWidget* shown) {
    // Taken while the dialog is open, to show that the choice was made on opening and not on
    // closing.
    chosenWhenShown = dialog.ChosenNumber();
    qobject_cast<TCalsDlg*>(shown)->BCancel->click();
  });
  dialog.Execute(controller);
  EXPECT_EQ(chosenWhenShown, "221234567");
  EXPECT_EQ(controller.PhoneNo, "221234567");
  EXPECT_EQ(cfg.ReadString("Modem", "PhoneNo", "?"), "221234567");
  // The list was empty, so opening added an entry for the number in use.
  ASSERT_EQ(dialog.LVCalls->topLevelItemCount(), 1);
  EXPECT_EQ(dialog.LVCalls->topLevelItem(0)->text(1), "221234567");
  EXPECT_EQ(Image(0), 3) << "marked as the chosen one";

  // A number of the list in use: that entry is chosen, no new one added.
  Add("Hala", "227654321");
  WhenModalShows([this](QWidget* shown) {
    // Row 0 is the entry that opening added, so "Hala" is row 1.
    Choose(1);
    qobject_cast<TCalsDlg*>(shown)->BOk->click();
  });
  dialog.Execute(controller);
  ASSERT_EQ(controller.PhoneNo, "227654321");
  WhenModalShows([](QWidget* shown) { qobject_cast<TCalsDlg*>(shown)->BCancel->click(); });
  dialog.Execute(controller);
  EXPECT_EQ(controller.PhoneNo, "227654321");
  EXPECT_EQ(dialog.LVCalls->topLevelItemCount(), 2);
  EXPECT_EQ(Image(1), 3);
  EXPECT_EQ(Image(0), 2);
}

TEST_F(CallsDialog, EditingTheChosenEntryDialsWhatItSaysNow) {  // #16
  Add("Biuro", "221234567");
  Choose(0);
  // Qt keeps the current item apart from the selection, and setSelected in Choose changes only the
  // latter.
  dialog.LVCalls->setCurrentItem(dialog.LVCalls->topLevelItem(0));
  WhenModalShows([](QWidget* shown) {
    auto* entry = qobject_cast<TNewCallDlg*>(shown);
    EXPECT_EQ(entry->EdName->text(), "Biuro");
    EXPECT_EQ(entry->EdPhoneNo->text(), "221234567");
    entry->EdPhoneNo->setText("221234568");
    entry->BOk->click();
  });
  dialog.BEditClick();
  EXPECT_EQ(dialog.LVCalls->topLevelItem(0)->text(1), "221234568");
  // No second Choose is needed: the chosen number follows the edited entry, from 221234567 to
  // 221234568.
  EXPECT_EQ(dialog.ChosenNumber(), "221234568");
}

}  // namespace
}  // namespace scopera
