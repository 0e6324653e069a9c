// The settings window and the group settings of the whole station, headless, against the
// kvr-sim program on a pty: a typed set value reaching the simulated controller and coming back,
// every gear picked in the window or the group dialog being the gear read back, switching off
// and on, an alarm raised in the simulator and the reset of the chosen alarms, and the window's
// layout kept in Main.cfg. What the controller received is read from kvr-sim's own account of
// each write ("[GEAR=2]"): values outside their range never reach it, the group dialog's gears
// go out as 0, 1 and 2, a refusal is shown and journaled, and an absent gear stays absent.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "devices/device.h"
#include "devices/name_tables.h"
#include "devicetree/device_list.h"
#include "devicetree/device_tree_view.h"
#include "devicetree/tree_node.h"
#include "integrity/journal.h"
#include "link/controller.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "settings/macro_settings.h"
#include "settings/set_value_area.h"
#include "settings/settings_window.h"
#include "settings/value_edit.h"
#include "shell/main_window.h"
#include "support/cheap_passwords.h"
#include "support/fakes.h"
#include "support/serial_link.h"
#include "support/sim_process.h"
#include "support/temp_home.h"
#include "support/test_text.h"
#include "ui/double_click.h"
#include "ui/modal_driver.h"

namespace scopera {
namespace {

class Operator : public TLoginDialogs {
 public:
  bool AskLogin(QString* login, QString* password) override {
    *login = "jan";
    *password = "tajne";
    return true;
  }
  bool AskPassword(QString* password) override {
    ++PasswordAsked;
    *password = "tajne";
    return true;
  }
  bool AskNewPassword(QString*, QString*) override { return false; }
  int PasswordAsked = 0;
};

class SettingsStation : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("SCOPERA_FAST_START", "1");
    link = testing::UseSerialLink(home);
    home.WriteFile("Library/tree.dtf",
                   "[0]\r\nName=Hala\r\nParent=-1\r\n"
                   "[1]\r\nName=Nawiew\r\nParent=0\r\nAddress=1\r\nDeviceID=23\r\nVersion=31\r\n"
                   "[2]\r\nName=Wywiew\r\nParent=0\r\nAddress=2\r\nDeviceID=240\r\nVersion=31\r\n"
                   "[3]\r\nName=Bez biegu\r\nParent=-1\r\nAddress=3\r\nDeviceID=23\r\n"
                   "Version=31\r\n");
    // Controller 2 takes MODE only up to "Auto" (1); controller 3 has no gear.
    home.WriteFile("plant.ini",
                   "[Device1]\r\nModel=23\r\nVersion=31\r\n"
                   "[Device2]\r\nModel=240\r\nVersion=31\r\nMODEMax=1\r\n"
                   "[Device3]\r\nModel=23\r\nVersion=31\r\nGEAR=-32768\r\n");
    sim = std::make_unique<testing::SimProcess>(
        KVR_SIM_PATH,
        QStringList{"--pty", link, "--verbose", "--seed", "3", "--plant", home.Path("plant.ini")});
    ASSERT_TRUE(sim->Start(link)) << sim->Output().constData();
    main = std::make_unique<TFMain>(QStringList{});
    main->SetPrompts(&prompts);
    main->SetLoginDialogs(&oper);
    // Started as the program starts: shown, the splash runs the start-up.
    main->show();
    ASSERT_TRUE(
        WaitFor([&] { return main->DeviceListFrame() && main->DeviceListFrame()->isVisible(); }));
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    ASSERT_TRUE(main->Controller()->Active) << prompts.Errors.join('\n').toStdString();
    ASSERT_TRUE(main->Session().Users.AddUser("Jan", "jan", "tajne", 1, 80000));
    main->Session().FailurePauseMs = 0;
    main->Session().LoginCommand();
    ASSERT_TRUE(main->Session().LoggedIn());
    ASSERT_TRUE(WaitFor(
        [&] { return Device(1)->Connected && Device(2)->Connected && Device(3)->Connected; }));
  }

  void TearDown() override {
    main.reset();
    sim.reset();
    qunsetenv("SCOPERA_FAST_START");
  }

  TKVRDevice* Device(int address) { return main->Controller()->FindDevice(address); }
  bool WaitFor(const std::function<bool()>& condition, int ms = 15000) {
    return PumpUntil(condition, ms);
  }
  void Select(const std::vector<int>& addresses, QTreeWidgetItem* group = nullptr) {
    TDeviceTreeView* tree = main->DeviceList()->Tree();
    tree->clearSelection();
    QTreeWidgetItem* last = group;
    if (group) group->setSelected(true);
    for (int address : addresses) {
      last = main->DeviceList()->NodeOf(Device(address));
      last->setSelected(true);
    }
    tree->setCurrentItem(last, 0, QItemSelectionModel::NoUpdate);
    main->DeviceList()->ValidateMenu();
  }
  // Opens the settings window of a device from the tree, as a double click does.
  TFSettings* OpenSettings(int address) {
    Select({address});
    main->DeviceList()->ActSettingsForm->trigger();
    return TFSettings::Of(*Device(address));
  }
  QString Shown(TFSettings* w, int index) {
    TSetValueArea* area = w->Area(index);
    return area->Edit() ? area->Edit()->text() : area->ValueLabel()->text();
  }
  int Answered(const char* what) { return sim->Output().count(what); }
  // kvr-sim's last line that starts with `start`, without its line end.
  QByteArray LastLine(const QByteArray& start) const {
    const QByteArray out = sim->Output();
    const int at = out.lastIndexOf(start);
    if (at < 0) return {};
    const int end = out.indexOf('\n', at);
    return out.mid(at, end < 0 ? -1 : end - at).trimmed();
  }
  // The station forgets its copy, so only the controller's next answer can bring it back.
  void ForgetSetValues(std::initializer_list<int> addresses) {
    for (int address : addresses) {
      Device(address)->Sample.SV[kSV1] = 0;
      Device(address)->Sample.SV[kGEAR] = 9;
    }
  }

  testing::TempHome home;
  testing::CheapPasswordVerifiers cheapPasswords;
  testing::LocaleGuard locale{testing::Polish()};
  QString link;
  std::unique_ptr<testing::SimProcess> sim;
  testing::ScriptedPrompts prompts;
  Operator oper;
  std::unique_ptr<TFMain> main;
};

TEST_F(SettingsStation, TypedValueAndEveryGearComeBackFromTheController) {  // #14
  TFSettings* w = OpenSettings(1);
  ASSERT_NE(w, nullptr);
  auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
  ASSERT_NE(frame, nullptr) << "a child window of the main window";
  EXPECT_EQ(frame->mdiArea(), main->Mdi());
  // The caption names the device record; the tree shows the name of tree.dtf.
  EXPECT_EQ(w->windowTitle(), "Ustawienia - " + Device(1)->Name);
  ASSERT_TRUE(WaitFor([&] { return Shown(w, kSV1) == "21,5°C"; })) << Shown(w, kSV1).toStdString();
  ASSERT_TRUE(w->Area(kSV1)->isEnabled());

  // A value typed in the window.
  TValueEdit* edit = w->Area(kSV1)->Edit();
  QTest::mouseClick(edit, Qt::LeftButton);
  edit->selectAll();
  QTest::keyClicks(edit, "23.5");
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return Answered("addr 1 fn 0x06 answered") == 1; }))
      << sim->Output().right(1500).constData();
  ForgetSetValues({1});
  ASSERT_TRUE(WaitFor([&] { return Device(1)->Sample.SV[kSV1] == 235; }));
  EXPECT_EQ(Shown(w, kSV1), "23,5°C") << "the read-back reaches the window";

  // Each gear picked in the window is the gear shown after the read-back.
  int writes = Answered("addr 1 fn 0x06 answered");
  for (int gear : {4, 0, 3, 1, 2}) {
    SCOPED_TRACE(gear);
    const QString name = GearName(gear);
    while (Shown(w, kGEAR) != name) {
      const bool up = Device(1)->Params[kGEAR].Pending < gear;
      QTest::mouseClick(up ? w->Area(kGEAR)->Plus() : w->Area(kGEAR)->Minus(), Qt::LeftButton);
    }
    ASSERT_TRUE(WaitFor([&] { return Answered("addr 1 fn 0x06 answered") == writes + 1; }));
    ++writes;
    ForgetSetValues({1});
    ASSERT_TRUE(WaitFor([&] { return Device(1)->Sample.SV[kGEAR] == gear; }));
    EXPECT_EQ(Shown(w, kGEAR), name);
  }

  // And each gear picked in the group dialog, for both devices of the group.
  QTreeWidgetItem* group = main->DeviceList()->NodeOf(Device(1))->parent();
  // The entries go out as their positions minus one; the window names what comes back by its
  // own rule, one above the wire value.
  const struct {
    const char* entry;
    int gear;
    const char* wire;
  } entries[] = {{"I", 1, "[GEAR=0]"}, {"Auto", 3, "[GEAR=2]"}, {"II", 2, "[GEAR=1]"}};
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.entry);
    Select({}, group);
    const int before = Answered("fn 0x06 answered");
    testing::WhenModalShows([&](QWidget* modal) {
      auto* dialog = qobject_cast<TFMacroSettings*>(modal);
      ASSERT_NE(dialog, nullptr);
      dialog->CB_GEAR->setCurrentIndex(dialog->CB_GEAR->findText(entry.entry));
      QTest::mouseClick(dialog->B_Apply, Qt::LeftButton);
    });
    ASSERT_TRUE(main->DeviceList()->ActMacroSettings->isEnabled());
    main->DeviceList()->ActMacroSettings->trigger();
    ASSERT_TRUE(WaitFor([&] { return Answered("fn 0x06 answered") == before + 2; }));
    EXPECT_EQ(LastLine("addr 1 fn 0x06"), QByteArray("addr 1 fn 0x06 answered ") + entry.wire);
    EXPECT_EQ(LastLine("addr 2 fn 0x06"), QByteArray("addr 2 fn 0x06 answered ") + entry.wire);
    ForgetSetValues({1, 2});
    ASSERT_TRUE(WaitFor([&] {
      return Device(1)->Sample.SV[kGEAR] == entry.gear && Device(2)->Sample.SV[kGEAR] == entry.gear;
    }));
    EXPECT_EQ(Shown(w, kGEAR), GearName(entry.gear));
  }

  // The window's layout is kept as the other child windows' are (a size that holds its panels:
  // a shorter one grows to show the register trees).
  frame->setGeometry(30, 40, 760, 700);
  frame->close();
  ASSERT_TRUE(WaitFor([&] { return TFSettings::Of(*Device(1)) == nullptr; }));
  TIniFile cfg(LibraryDir() + "Main.cfg");
  EXPECT_EQ(cfg.ReadInteger("TFSettings", "Width", 0), 760);
  EXPECT_EQ(cfg.ReadInteger("TFSettings", "Left", 0), 30);
  TFSettings* again = OpenSettings(1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->parentWidget()->geometry(), QRect(30, 40, 760, 700));
}

TEST_F(SettingsStation, SwitchingAndAlarmsGoThroughTheController) {  // #14
  // A double click on a device opens its window; Enter brings the same one to the front.
  TDeviceTreeView* tree = main->DeviceList()->Tree();
  QTreeWidgetItem* node = main->DeviceList()->NodeOf(Device(2));
  tree->scrollToItem(node);
  testing::DoubleClick(tree->viewport(), tree->visualItemRect(node).center());
  TFSettings* second = TFSettings::Of(*Device(2));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->windowTitle(), "Ustawienia - " + Device(2)->Name);
  const qsizetype windows = main->Mdi()->subWindowList().size();
  Select({2});
  main->DeviceList()->ActEnter->trigger();
  EXPECT_EQ(TFSettings::Of(*Device(2)), second);
  EXPECT_EQ(main->Mdi()->subWindowList().size(), windows) << "one window per device";

  TFSettings* w = OpenSettings(1);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WaitFor([&] { return w->StateLine()->text() == "Stan ukladu: Układ włączony"; }));
  ASSERT_TRUE(w->OnOffButton()->isVisible());

  ASSERT_TRUE(w->ActOnOff->isEnabled());
  QTest::mouseClick(w->OnOffButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] {
    return w->StateLine()->text() == "Stan ukladu: Układ wyłączony przez operatora";
  })) << w->StateLine()->text().toStdString();
  ASSERT_TRUE(WaitFor([&] { return w->ActOnOff->isEnabled(); }));
  EXPECT_EQ(w->ActOnOff->text(), "Włączony");
  QTest::mouseClick(w->OnOffButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return w->StateLine()->text() == "Stan ukladu: Układ włączony"; }));

  // Alarms 0 and 5 raised in the simulator light their items.
  const auto item = [&](int bit) -> QListWidgetItem* {
    for (int i = 0; i < w->Alarms()->count(); ++i)
      if (w->Alarms()->item(i)->data(Qt::UserRole).toInt() == bit) return w->Alarms()->item(i);
    return nullptr;
  };
  sim->Command("alarm 1 0x21");
  ASSERT_TRUE(WaitFor(
      [&] { return TFSettings::Picture(item(0)) == 4 && TFSettings::Picture(item(5)) == 4; }));
  EXPECT_EQ(TFSettings::Picture(item(3)), 3);

  // Only alarm 0 chosen: only bit 0 is cleared.
  QListWidget* list = w->Alarms();
  list->scrollToItem(item(0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item(0)).center());
  ASSERT_EQ(list->selectedItems().size(), 1);
  w->ActResetSelectedAlarms->trigger();
  EXPECT_EQ(oper.PasswordAsked, 1);
  ASSERT_TRUE(WaitFor([&] { return Device(1)->Sample.AlarmWord == 0x20u; }))
      << sim->Output().right(1500).constData();
  ASSERT_TRUE(WaitFor([&] { return TFSettings::Picture(item(0)) == 3; }));
  EXPECT_EQ(TFSettings::Picture(item(5)), 4);
}

// What the controllers received, as kvr-sim tells it: a value typed as "2255" for 22,5°C never
// goes out, and 22,5 does; a MODE the controller refuses is shown back, told in the window and
// the status line, and journaled as refused; a controller without a gear keeps it hidden and
// gets no gear at all.
TEST_F(SettingsStation, TheControllerGetsOnlyWhatTheOperatorChose) {  // #24
  TFSettings* w = OpenSettings(1);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Shown(w, kSV1) == "21,5°C"; }));
  TValueEdit* edit = w->Area(kSV1)->Edit();
  QTest::mouseClick(edit, Qt::LeftButton);
  edit->selectAll();
  QTest::keyClicks(edit, "2255");
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] {
    return prompts.Infos.contains(QString::fromUtf8(
        "Wartość SV1 jest poza zakresem i nie została wysłana.\r\nDozwolony zakres: -35,0 … "
        "120,0 °C"));
  }));
  EXPECT_EQ(Shown(w, kSV1), "21,5°C");
  // Two whole passes later still nothing of it has reached the controller.
  const int passes = Answered("addr 1 fn 0x03 answered");
  ASSERT_TRUE(WaitFor([&] { return Answered("addr 1 fn 0x03 answered") >= passes + 10; }));
  EXPECT_FALSE(sim->Output().contains("[SV1=")) << sim->Output().right(1500).constData();
  QTest::mouseClick(edit, Qt::LeftButton);
  edit->selectAll();
  QTest::keyClicks(edit, "22,5");
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return sim->Output().contains("addr 1 fn 0x06 answered [SV1=225]"); }));

  // Controller 2 takes MODE up to "Auto": "Ręczny" comes back refused.
  TFSettings* second = OpenSettings(2);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(WaitFor([&] { return second->Area(kMODE)->Plus()->isVisible(); }));
  const QString before = Shown(second, kMODE);
  while (Shown(second, kMODE) != QString::fromUtf8("Ręczny"))
    QTest::mouseClick(second->Area(kMODE)->Plus(), Qt::LeftButton);
  ASSERT_TRUE(
      WaitFor([&] { return sim->Output().contains("addr 2 fn 0x06 exception 3 [MODE=2]"); }));
  const QString refused = QString::fromUtf8("Regulator odrzucił zmianę MODE (wyjątek 3)");
  ASSERT_TRUE(WaitFor([&] { return second->WriteResultLine()->text() == refused; }));
  EXPECT_EQ(Shown(second, kMODE), before) << "what the controller holds";
  EXPECT_EQ(main->StatusMessage()->text(), "Wywiew (adres 2): " + refused)
      << "named as in the tree";
  const std::vector<TJournalRecord> journal = ReadJournal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back().User, "Jan");
  EXPECT_EQ(journal.back().Action, "Tryb");
  EXPECT_EQ(journal.back().Details,
            before + QString::fromUtf8(" -> Ręczny; odrzucone przez regulator (wyjątek 3)"));

  // Controller 3 reports no gear: its row stays hidden and nothing can send one.
  TFSettings* third = OpenSettings(3);
  ASSERT_NE(third, nullptr);
  ASSERT_TRUE(WaitFor([&] { return third->Area(kSV1)->Plus()->isVisible(); }));
  EXPECT_EQ(Device(3)->Sample.SV[kGEAR], kNoSetValue);
  EXPECT_TRUE(third->Area(kGEAR)->ValueLabel()->isHidden());
  EXPECT_TRUE(third->Area(kGEAR)->Plus()->isHidden());
  EXPECT_FALSE(third->Area(kGEAR)->Step(1));
  EXPECT_FALSE(sim->Output().contains("addr 3 fn 0x06"));
}

}  // namespace
}  // namespace scopera
