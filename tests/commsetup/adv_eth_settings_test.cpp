// "Zaawansowane ustawienia serwera" on the simulated gateway: the pages the mask keeps, the
// settings grid with "Zastosuj", the accounts, the compilation of an update file and its upload.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "commsetup/adv_eth_settings_dialog.h"
#include "commsetup/gateway_admin.h"
#include "commsetup/gateway_session.h"
#include "commsetup/gateway_settings_page.h"
#include "commsetup/gateway_update_page.h"
#include "commsetup/gateway_users_page.h"
#include "commsetup/sim_rigs.h"
#include "commsetup/srv_exchange.h"
#include "commsetup/srv_user_dialog.h"
#include "commsetup/update_compilation_page.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "support/fakes.h"
#include "support/temp_home.h"
#include "support/test_text.h"
#include "ui/modal_driver.h"

namespace scopera {
namespace {

using testing::WhenModalShows;

// Byte i is i * 7 + 3 cut to eight bits: 3, 10, 17 and so on. As 7 is odd, all 256 byte values
// come up, zero and FF among them, before the sequence starts over at offset 256.
QByteArray Counting(int n) {
  QByteArray bytes(n, '\0');
  for (int i = 0; i < n; ++i) bytes[i] = char(i * 7 + 3);
  return bytes;
}

// Members are built in the order they are declared and destroyed in reverse, so the exchange goes
// before the client it was built on, and the client before the rig it is connected to. The dialogs
// are locals of the tests and go before all of these; keep that order when adding members.
class AdvEthSettings : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test's body, so the tests can take a connected
  // client for granted.
  void SetUp() override {
    ASSERT_TRUE(rig.Listening());
    ASSERT_TRUE(rig.Connect(client));
  }
  // The messages the dialog's pages would show end up in prompts.Infos, where the tests read them;
  // no message box has to be answered for them.
  std::unique_ptr<TAdvEthSettingsDlg> Open(int mask) {
    return std::make_unique<TAdvEthSettingsDlg>(exchange, mask, home.Path("pages"), prompts);
  }
  // Asks the simulated gateway itself, not the dialog's exchange, so what a page claims to have
  // written is checked against what really arrived.
  QByteArray Setting(uint32_t address) {
    QByteArray value;
    rig.Gateway().Setting(address, &value);
    return value;
  }

  testing::TempHome home;
  const testing::LocaleGuard polish{testing::Polish()};
  testing::GatewayRig rig;
  TEthClient client;
  TEthExchange exchange{client};
  testing::ScriptedPrompts prompts;
};

// The mask is a set of bits. 5 is binary 101 and loses the accounts page, so that page hangs on
// the bit worth 2; 7 has the low three bits and shows three pages; the compilation page needs
// something above them, as in 255.
TEST_F(AdvEthSettings, MaskKeepsItsPages) {  // #16
  const struct {
    int mask;
    QStringList tabs;
  } cases[] = {
      {7, {"Ustawienia", QString::fromUtf8("Użytkownicy"), "Aktualizacja"}},
      {255,
       {"Ustawienia", QString::fromUtf8("Użytkownicy"), "Aktualizacja",
        QString::fromUtf8("Tworzenie plików aktualizacji")}},
      {5, {"Ustawienia", "Aktualizacja"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    auto dialog = Open(c.mask);
    EXPECT_EQ(dialog->windowTitle(), "Zaawansowane ustawienia serwera");
    QStringList tabs;
    for (int i = 0; i < dialog->PageControl->count(); ++i)
      tabs.append(dialog->PageControl->tabText(i));
    EXPECT_EQ(tabs, c.tabs);
    // CompilationPage stays null when the mask leaves the page out, so only tests that open with
    // 255 may use it.
    EXPECT_EQ(dialog->CompilationPage != nullptr, c.mask == 255);
  }
}

TEST_F(AdvEthSettings, SettingsAreReadAppliedAndAWrongValueNamesItsRow) {  // #16
  auto dialog = Open(7);
  TGatewaySettingsPage& page = *dialog->SettingsPage;
  page.Refresh();
  QStringList names;
  for (int row = 0; row < page.Grid->rowCount(); ++row)
    names.append(page.Grid->item(row, 0)->text());
  EXPECT_EQ(names, QStringList({"Address IP", "Subnet mask", "Gateway", "Address MAC",
                                "Authorization required", "Lock HTTP"}));
  EXPECT_EQ(page.Grid->horizontalHeaderItem(0)->text(), "Nazwa");
  EXPECT_EQ(page.Grid->horizontalHeaderItem(1)->text(), "Wartosc");
  EXPECT_EQ(page.Values(), QStringList({"192.168.1.100", "255.255.255.0", "192.168.1.1",
                                        "001A2B3C4D5E", "1", "Nie"}));

  page.Grid->item(0, 1)->setText("10.20.30.40");
  page.Grid->item(5, 1)->setText("Tak");
  page.BApply->click();
  EXPECT_EQ(prompts.Infos, QStringList({QString::fromUtf8("Zapis ustawień wykonano pomyślnie.")}));
  // One byte for each part of the address, in the order it is written: 10, 20, 30, 40 are 0A, 14,
  // 1E, 28.
  EXPECT_EQ(Setting(0x08), QByteArray::fromHex("0A141E28"));
  // The yes/no row is stored as a single byte: AA for "Tak", and 00 for "Nie" as the test of the
  // failed read shows.
  EXPECT_EQ(Setting(0x2B), QByteArray::fromHex("AA"));

  prompts.Infos.clear();
  page.Grid->item(0, 1)->setText("10.20.30");
  page.BApply->click();
  // The message counts rows from 0 without the header, so row 0 is the IP address just typed with
  // three parts.
  EXPECT_EQ(prompts.Infos, QStringList({QString::fromUtf8("Niepoprawna wartość (wiersz 0)")}));
  EXPECT_EQ(Setting(0x08), QByteArray::fromHex("0A141E28")) << "nothing written";

  // The refused text is still in the cell; a refresh drops it for what the gateway holds, which is
  // the last good value.
  page.Refresh();
  EXPECT_EQ(page.Values()[0], "10.20.30.40") << "read back from the gateway";
  EXPECT_EQ(page.Values()[5], "Tak");
  EXPECT_TRUE(page.BApply->isEnabled()) << "enabled again after the exchanges";
}

// The gateway, but some settings cannot be read.
class FailingReads : public TSrvExchange {
 public:
  // Keeps only a reference, so the wrapped exchange must outlive this object.
  explicit FailingReads(TSrvExchange& inner) : inner_(inner) {}
  // Only a read of a listed address fails, and it fails before reaching the gateway. Writes to the
  // same address still pass, so a row written by mistake would show up in the gateway's memory.
  bool SendSrvCmd(TSrvCmd& command) override {
    if (command.Code == scRead && Failing.contains(command.Param)) return false;
    return inner_.SendSrvCmd(command);
  }
  QList<uint32_t> Failing;

 private:
  TSrvExchange& inner_;
};

// The read of "Lock HTTP" fails while the gateway's pages are locked: the row stays unread,
// "Zastosuj" refuses it instead of unlocking the pages, and only a choice of the operator's
// goes out. The pick list of an unread row starts with no choice.
TEST_F(AdvEthSettings, ARowWhoseReadFailedIsNeverWritten) {  // #24
  // The lock is set through the plain exchange, before the failing one comes in, so the gateway
  // holds AA at 0x2B while the dialog has no way to learn it.
  ASSERT_EQ(ApplyGatewaySettings(exchange, {"192.168.1.100", "255.255.255.0", "192.168.1.1",
                                            "001A2B3C4D5E", "1", "Tak"})
                .Kind,
            TApplyOutcome::Done);
  FailingReads failing(exchange);
  failing.Failing = {0x2B};
  TAdvEthSettingsDlg dialog(failing, 7, home.Path("pages"), prompts);
  TGatewaySettingsPage& page = *dialog.SettingsPage;
  page.Refresh();
  // Row 5 is "Lock HTTP", the setting at 0x2B. Its text is empty, but the row is also listed as
  // unread, which is what "Zastosuj" goes by.
  EXPECT_EQ(page.UnreadRows(), QList<int>{5});
  EXPECT_EQ(page.Values()[5], "");

  page.BApply->click();
  EXPECT_EQ(prompts.Infos, QStringList{QString::fromUtf8("Nie odczytano wartości (wiersz 5): "
                                                         "wpisz ją lub odczytaj ustawienia "
                                                         "ponownie")});
  EXPECT_EQ(Setting(0x2B), QByteArray::fromHex("AA")) << "still locked";

  // The operator opens the pick list: no choice yet; leaving it so keeps the row unread.
  dialog.show();
  page.Grid->setCurrentCell(5, 1);
  page.Grid->editItem(page.Grid->item(5, 1));
  auto* pick = page.Grid->findChild<QComboBox*>();
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->currentIndex(), -1);
  // Moving the current cell away closes the editor, which is how an operator leaves the list
  // without choosing.
  page.Grid->setCurrentCell(0, 0);
  EXPECT_EQ(page.UnreadRows(), QList<int>{5});
  // Qt deletes a closed editor later, from the event loop. Without this wait the next findChild
  // could return the old combo box instead of the newly opened one.
  ASSERT_TRUE(PumpUntil([&] { return page.Grid->findChild<QComboBox*>() == nullptr; }, 5000));
  // Chosen "Nie": that is written.
  page.Grid->setCurrentCell(5, 1);
  page.Grid->editItem(page.Grid->item(5, 1));
  pick = page.Grid->findChild<QComboBox*>();
  ASSERT_NE(pick, nullptr);
  pick->setCurrentIndex(pick->findText("Nie"));
  // The choice reaches the cell when the editor is left, so the row counts as read only after this
  // move.
  page.Grid->setCurrentCell(0, 0);
  EXPECT_TRUE(page.UnreadRows().isEmpty());
  prompts.Infos.clear();
  page.BApply->click();
  EXPECT_EQ(prompts.Infos, QStringList{QString::fromUtf8("Zapis ustawień wykonano pomyślnie.")});
  EXPECT_EQ(Setting(0x2B), QByteArray::fromHex("00"));
}

TEST_F(AdvEthSettings, EditMasksFollowTheSettingsTable) {  // #16
  // The leading "!" and the middle field go, and the last field stays as Qt's blank character. The
  // digits 9 and 0 swap: in a Qt mask 9 demands a digit and 0 merely allows one, so "990" becomes
  // "009", up to two optional digits and a required one.
  EXPECT_EQ(InputMaskOf("!990.990.990.990;1; "), "009.009.009.009; ");
  // "A" turns into "H", Qt's required hexadecimal digit, so a MAC address cannot take letters past
  // F.
  EXPECT_EQ(InputMaskOf("AA AA AA AA AA AA;0; "), "HH HH HH HH HH HH; ");
  EXPECT_EQ(InputMaskOf("990;0; "), "009; ");
  EXPECT_EQ(InputMaskOf(""), "");
}

TEST_F(AdvEthSettings, PageShownWhileAnotherReadsReadsAfterIt) {  // #16
  auto dialog = Open(7);
  {
    // Holding the scope plays the part of another page's exchange in progress. It ends with the
    // inner block, and only then can the waiting read run.
    const TGatewaySession::Scope busy(dialog->Session());
    dialog->show();
    dialog->PageControl->setCurrentIndex(1);
    ASSERT_TRUE(PumpUntil([&] { return dialog->Session().HasWaiting(); }, 5000));
    // The accounts page has queued its read, not dropped it or run it alongside the other. The
    // tabs and the update button are locked for as long as the session is busy.
    EXPECT_EQ(dialog->UsersPage->List->rowCount(), 0);
    EXPECT_FALSE(dialog->PageControl->tabBar()->isEnabled());
    EXPECT_FALSE(dialog->UpdatePage->BUpdate->isEnabled());
  }
  // Nothing asks for the read again here: the two accounts come from the request that was left
  // waiting.
  EXPECT_TRUE(PumpUntil([&] { return dialog->UsersPage->List->rowCount() == 2; }, 5000));
  EXPECT_TRUE(dialog->PageControl->tabBar()->isEnabled());
  EXPECT_TRUE(dialog->UpdatePage->BUpdate->isEnabled());
}

TEST_F(AdvEthSettings, AccountsAreListedAndNewRowsAddedLocally) {  // #16
  auto dialog = Open(7);
  TGatewayUsersPage& page = *dialog->UsersPage;
  page.Refresh();
  EXPECT_EQ(page.List->horizontalHeaderItem(0)->text(), "User");
  EXPECT_EQ(page.List->horizontalHeaderItem(1)->text(), "Permitions");
  ASSERT_EQ(page.List->rowCount(), 2);
  EXPECT_EQ(page.List->item(0, 0)->text(), "admin");
  // The administrator's level is shown as a word and other levels as "Poziom = n"; the right to
  // write is added after a comma.
  EXPECT_EQ(page.List->item(0, 1)->text(), "Administrator, Zapisywanie");
  EXPECT_EQ(page.List->item(1, 0)->text(), "serwis");
  EXPECT_EQ(page.List->item(1, 1)->text(), "Poziom = 2");
  page.BNew->click();
  ASSERT_EQ(page.List->rowCount(), 3);
  // The new name takes the row's index counted from 0, so the third row becomes "Użytkownik 2".
  EXPECT_EQ(page.List->item(2, 0)->text(), QString::fromUtf8("Użytkownik 2"));
  EXPECT_EQ(page.List->item(2, 1)->text(), "Poziom = 7");
  // Three rows are there already, so five of the ten clicks add one and the remaining five do
  // nothing.
  for (int i = 0; i < 10; ++i) page.BNew->click();
  EXPECT_EQ(page.List->rowCount(), 8) << "no more rows than the gateway has slots";

  // "…" opens the account.
  WhenModalShows([](QWidget* shown) {
    auto* account = qobject_cast<TSrvUserDlg*>(shown);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->windowTitle(), QString::fromUtf8("Użytkownik (Nexod)"));
    EXPECT_EQ(account->Login(), "serwis");
    EXPECT_EQ(account->Level(), 2);
    EXPECT_FALSE(account->CanWrite());
    account->CB_Write->setChecked(true);
    account->BOk->click();
  });
  // EditRow does not return until the account dialog is closed, so the handler that fills it in
  // has to be set up before this call.
  page.EditRow(1);
  EXPECT_EQ(page.List->item(1, 1)->text(), "Poziom = 2, Zapisywanie");
}

TEST_F(AdvEthSettings, OneFileCompilesToTheThreeBlocksAndLongNamesAreShortened) {  // #16
  const QByteArray content = Counting(1000);
  home.WriteFile("pages/index.htm", content);
  home.WriteFile("pages/abcdefghijklmnopqrstu.html", Counting(1536));
  home.WriteFile("pages/empty.html", {});
  auto dialog = Open(255);
  TUpdateCompilationPage& page = *dialog->CompilationPage;
  EXPECT_EQ(page.Root->text(0), "Kompilacja");
  // AddFiles returns how many files it took, not how many it was given.
  EXPECT_EQ(page.AddFiles({home.Path("pages/index.htm")}), 1);
  // Sizes below 1024 stay in bytes, so 1000 is not yet shown in KB.
  EXPECT_EQ(page.Groups[0]->text(0), QString::fromUtf8("pliki HTML (1 plik(i), 1000,0 B)"));
  EXPECT_EQ(page.Groups[0]->child(0)->text(0), "index.htm (1000,0 B)");
  EXPECT_EQ(page.Root->text(0), "Razem 1 plik(i), 1000,0 B");
  EXPECT_TRUE(page.Changed());

  const QString gwu = home.Path("pages/one.gwu");
  ASSERT_TRUE(page.Compile(gwu));
  EXPECT_FALSE(page.Changed());
  QFile file(gwu);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // Each block is a two-byte length, a four-byte address, both low byte first, and the data. The
  // first holds 0x18 = 24 bytes for address 0x4000: the file's entry, with its content's address
  // FFFFFC18, one more byte, the name, a closing zero and FF up to 24. FFFFFC18 is 2^32 - 1000, so
  // the content ends exactly at the top of the address space.
  EXPECT_EQ(bytes, QByteArray::fromHex("1800"
                                       "00400000"
                                       "18FCFFFF"
                                       "A2"
                                       "696E6465782E68746D"
                                       "00"
                                       "FFFFFFFFFFFFFFFFFF") +
                       QByteArray::fromHex("0002"
                                           "18FCFFFF") +
                       content.left(512) +
                       QByteArray::fromHex("E801"
                                           "18FEFFFF") +
                       content.mid(512));

  EXPECT_EQ(page.AddFiles({home.Path("pages/abcdefghijklmnopqrstu.html"),
                           home.Path("pages/empty.html"), home.Path("pages/gone.html")}),
            1)
      << "the empty and the missing file are left out";
  EXPECT_EQ(page.Groups[0]->child(1)->text(0), "abcdefghijkl~.html (1,5 KB)");
  EXPECT_EQ(page.Root->text(0), "Razem 2 plik(i), 2,5 KB");
  EXPECT_EQ(dialog->UpdateFilesPath(), home.Path("pages")) << "the folder of the first file";

  // "Usuń pliki" takes the selected file out again.
  page.Groups[0]->child(1)->setSelected(true);
  page.ActRemove->trigger();
  EXPECT_EQ(page.Root->text(0), "Razem 1 plik(i), 1000,0 B");
}

TEST_F(AdvEthSettings, AddActionFollowsTheSelectedGroup) {  // #16
  auto dialog = Open(255);
  TUpdateCompilationPage& page = *dialog->CompilationPage;
  const struct {
    QTreeWidgetItem* item;
    const char* caption;
    int filter;
  } cases[] = {
      {page.Groups[0], "Add HTML files", 1}, {page.Groups[1], "Dodaj pliki CGI", 2},
      {page.Groups[2], "Add VTF files", 3},  {page.Groups[3], "Add pictures", 4},
      {page.Groups[4], "Add files", 5},      {page.Root, "Add files", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    QAction* action = page.AddActionFor(c.item);
    EXPECT_EQ(action->text(), c.caption);
    EXPECT_EQ(TUpdateCompilationPage::FilterIndexOf(action), c.filter);
  }
}

TEST_F(AdvEthSettings, ClosingWithAnUnsavedCompilationAsks) {  // #16
  home.WriteFile("pages/index.htm", Counting(10));
  auto dialog = Open(255);
  dialog->CompilationPage->AddFiles({home.Path("pages/index.htm")});
  for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Ok}) {
    QString asked;
    WhenModalShows([&](QWidget* box) {
      auto* message = qobject_cast<QMessageBox*>(box);
      ASSERT_NE(message, nullptr);
      asked = message->text();
      message->button(answer)->click();
    });
    dialog->setResult(-1);
    dialog->reject();
    EXPECT_EQ(asked, QString::fromUtf8("Dodane pliki nie zostały zapisane jako kompilacja..\r\n"
                                       "Czy chcesz zamknąć to okno?"));
    EXPECT_EQ(dialog->result() == QDialog::Rejected, answer == QMessageBox::Ok);
  }
}

TEST_F(AdvEthSettings, UpdatePageUploadsACompiledFileAndReadsBackItsDate) {  // #16
  const QByteArray content = Counting(1000);
  home.WriteFile("pages/index.htm", content);
  auto dialog = Open(255);
  dialog->CompilationPage->AddFiles({home.Path("pages/index.htm")});
  const QString gwu = home.Path("pages/update.gwu");
  ASSERT_TRUE(dialog->CompilationPage->Compile(gwu));
  const QDateTime stamp(QDate(2025, 3, 7), QTime(14, 5, 9));
  {
    QFile file(gwu);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
  }
  TGatewayUpdatePage& page = *dialog->UpdatePage;
  page.Refresh();
  EXPECT_EQ(page.PStatus->text(), "Ostatnia aktualizacja z 15.01.2026 10:30:00");

  ASSERT_TRUE(page.Upload(gwu));
  EXPECT_EQ(page.PStatus->text(), QString::fromUtf8("Aktualizacja zakończona powodzeniem."));
  EXPECT_EQ(page.Gauge->value(), 1042);
  EXPECT_EQ(page.Gauge->maximum(), 1042);
  EXPECT_EQ(rig.Gateway().TopMemory().right(1000), content);
  EXPECT_EQ(rig.Gateway().LastUpdate(), stamp);
  EXPECT_TRUE(QFile::exists(LibraryDir() + "Last Service Updating Transmition " +
                            QDate::currentDate().toString("yyyy-MM-dd") + ".txt"));

  // Shown again, the page reads the new date.
  page.Refresh();
  EXPECT_EQ(page.PStatus->text(), "Ostatnia aktualizacja z 7.03.2025 14:05:09");
}

TEST_F(AdvEthSettings, DamagedUpdateFileIsRefusedBeforeAnythingIsSent) {  // #16
  home.WriteFile("pages/index.htm", Counting(1000));
  auto dialog = Open(255);
  dialog->CompilationPage->AddFiles({home.Path("pages/index.htm")});
  const QString gwu = home.Path("pages/cut.gwu");
  ASSERT_TRUE(dialog->CompilationPage->Compile(gwu));
  QFile::resize(gwu, 1000);  // the last block cut short
  TGatewayUpdatePage& page = *dialog->UpdatePage;
  page.Refresh();
  const QString before = page.PStatus->text();
  const QByteArray directory = rig.Gateway().Memory().mid(0x4000, 24);
  EXPECT_FALSE(page.Upload(gwu));
  EXPECT_EQ(prompts.Infos,
            QStringList({QString::fromUtf8("Plik aktualizacji nie został wysłany:\r\n"
                                           "Blok 3 jest niepełny (bajt 548).")}));
  EXPECT_EQ(rig.Gateway().Memory().mid(0x4000, 24), directory) << "not even the first block";
  EXPECT_EQ(page.PStatus->text(), before);
}

TEST(AdvEthSettingsOffline, PagesSayWhenTheGatewayIsNotThere) {  // #16
  testing::TempHome home;
  TEthClient client;  // never connected
  TEthExchange exchange(client);
  testing::ScriptedPrompts prompts;
  TAdvEthSettingsDlg dialog(exchange, 255, QString(), prompts);
  dialog.UpdatePage->Refresh();
  EXPECT_EQ(dialog.UpdatePage->PStatus->text(), QString::fromUtf8("Brak połączenia z Nexoda'em"));
  dialog.SettingsPage->Refresh();
  EXPECT_EQ(dialog.SettingsPage->Values(), QStringList({"", "", "", "", "", ""}));
  dialog.UsersPage->Refresh();
  EXPECT_EQ(dialog.UsersPage->List->rowCount(), 0);
  EXPECT_TRUE(dialog.PageControl->tabBar()->isEnabled());
}

}  // namespace
}  // namespace scopera
