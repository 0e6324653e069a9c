// "Ustawienia połączenia": the tree of ports, the panels, OK with its test of the port, a port
// given by path pinned in ports.map, and "Zaawansowane".

#include "commsetup/config_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "commsetup/communication_port.h"
#include "commsetup/sim_rigs.h"
#include "devices/device.h"
#include "link/controller.h"
#include "link/eth_client.h"
#include "link/rs232.h"
#include "platform/credential_store.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "support/fakes.h"
#include "support/temp_home.h"
#include "support/test_text.h"

namespace scopera {
namespace {

// Drives the communication settings dialog by calling its click handlers and emitting its edit
// signals, then checks the widgets, the port entries, the stored files and the link's controller.
// The tests share a station of one Main.cfg, one controller and one dialog built on both. The
// usual order is EnumeratePorts to fill the tree, TVPortsClick to show an entry, SelectCurrent or
// TVPortsDblClick to choose one, and BOkClick to test and store the choice. Prompts are recorded,
// so a test can compare exactly what the user was told, and simulated lines and gateways answer
// where a connection has to succeed.
const QString kGatewayFailed = QString::fromUtf8(
    "Próba rozpoczęcia komunikacji poprzez ethernet nie powiodła się.\r\n"
    "Proszę spróbować połoczenia za pośrednictwem innego portu.");

// Fixture whose station can be torn down and built again within a test. Members are destroyed in
// reverse order, so the dialog goes first, then the controller, and only afterwards the
// configuration, credentials and prompts that were handed to them.
class ConfigDialog : public ::testing::Test {
 protected:
  void SetUp() override { MakeStation(); }

  // Plays a fresh start of the program: a test changes Main.cfg or ports.map and calls this again
  // to run with the new settings. The dialog and then the controller are reset before cfg is
  // replaced, because both were built on the old TIniFile and must not outlive it.
  void MakeStation() {
    dialog.reset();
    controller.reset();
    cfg = std::make_unique<TIniFile>(LibraryDir() + "Main.cfg");
    auto client = std::make_unique<TEthClient>();
    // The raw pointer is taken before ownership moves into the controller. It is valid only while
    // that controller lives, and each call renews it.
    eth = client.get();
    controller = std::make_unique<TController>(*cfg, std::make_unique<TComm>(), std::move(client));
    controller->Prompts = &prompts;
    controller->LoadConfig();
    dialog = std::make_unique<TFConfig>(*controller, *cfg, prompts, credentials);
    // The lambda reads `system` when it is called, so a test can fill the list after the dialog
    // exists, as long as it does so before EnumeratePorts.
    dialog->SystemPorts = [this] { return system; };
  }

  // The tree as captions, groups and their entries.
  QStringList Tree() {
    QStringList lines;
    for (int i = 0; i < dialog->TVPorts->topLevelItemCount(); ++i) {
      QTreeWidgetItem* group = dialog->TVPorts->topLevelItem(i);
      lines.append(group->text(0));
      // Two leading spaces mark an entry, so a group and an entry with the same caption still
      // compare as different lines.
      for (int j = 0; j < group->childCount(); ++j) lines.append("  " + group->child(j)->text(0));
    }
    return lines;
  }

  // Returns the first entry whose Name matches exactly, or null. The pointer comes from the
  // current dialog, so it must not be used after MakeStation has replaced that dialog.
  TCommunicationPort* EntryNamed(const QString& name) {
    for (int i = 0; i < dialog->EntryCount(); ++i)
      if (dialog->Entry(i)->Name == name) return dialog->Entry(i);
    return nullptr;
  }

  // Declared first and therefore destroyed last: the temporary folder outlives the objects that
  // work with files below it.
  testing::TempHome home;
  QList<TSystemPort> system;
  testing::ScriptedPrompts prompts;
  TCredentialStore credentials;
  std::unique_ptr<TIniFile> cfg;
  TEthClient* eth = nullptr;
  std::unique_ptr<TController> controller;
  std::unique_ptr<TFConfig> dialog;
};

TEST_F(ConfigDialog, WithoutPortsOnlyTheInternetGroupIsListed) {  // #16
  dialog->EnumeratePorts();
  EXPECT_EQ(Tree(), QStringList({"Inernet", "  ethernet"}));
  ASSERT_EQ(dialog->EntryCount(), 1);
  EXPECT_EQ(dialog->Entry(0)->Host, QString::fromUtf8("nie określony"));
  EXPECT_EQ(dialog->Entry(0)->PortNo, 80);
  dialog->SelectCurrent();  // the link's COM2 is nowhere: nothing is chosen
  EXPECT_EQ(dialog->Chosen(), nullptr);
  dialog->BOkClick();  // so OK does nothing
  EXPECT_TRUE(prompts.Infos.isEmpty());
  EXPECT_NE(dialog->result(), QDialog::Accepted);
}

// Numbers follow the system list, so ttyS0 is COM1 and ttyUSB0 is COM2. The caption adds the
// device path, while the entry's Name stays the bare "COM2" that EntryNamed looks for.
TEST_F(ConfigDialog, PortWithoutSettingsShows9600EightNoneOne) {  // #16
  system = {{"/dev/ttyS0", "16550A"}, {"/dev/ttyUSB0", "FT232R USB UART"}};
  dialog->EnumeratePorts();
  EXPECT_EQ(Tree(), QStringList({"Porty szeregowe", "  COM1 (/dev/ttyS0)", "  COM2 (/dev/ttyUSB0)",
                                 "Inernet", "  ethernet"}));
  QTreeWidgetItem* com2 = dialog->ItemOf(EntryNamed("COM2"));
  ASSERT_NE(com2, nullptr);
  dialog->TVPortsClick(com2);
  // isVisibleTo tells whether the panel would be seen if the dialog were shown. Plain isVisible
  // would be false for both panels here, as the window is never opened in this test.
  EXPECT_TRUE(dialog->PSerial->isVisibleTo(dialog.get()));
  EXPECT_FALSE(dialog->PEthernet->isVisibleTo(dialog.get()));
  EXPECT_EQ(dialog->CB_BaudRate->currentText(), "9600");
  EXPECT_EQ(dialog->CB_ByteSize->currentText(), "8");
  EXPECT_EQ(dialog->CB_Parity->currentText(), "NONE");
  EXPECT_EQ(dialog->CB_StopBits->currentText(), "1");

  // A change goes into the entry and, once another entry is shown, into com.cfg.
  dialog->CB_BaudRate->setCurrentIndex(0);
  dialog->CB_Parity->setCurrentIndex(2);
  EXPECT_EQ(EntryNamed("COM2")->RateIndex, 0);
  // Clicking COM1 makes COM2 the entry being left, and that is what saves it. The section holds
  // list positions, not the shown texts: Size=7 is the untouched position of "8", and Rate=0 and
  // Parity=2 are the positions set above.
  dialog->TVPortsClick(dialog->ItemOf(EntryNamed("COM1")));
  EXPECT_TRUE(
      home.ReadFile("Library/com.cfg").contains("[COM2]\r\nRate=0\r\nSize=7\r\nParity=2\r\n"));
  // A group hides both panels.
  dialog->TVPortsClick(dialog->TVPorts->topLevelItem(0));
  EXPECT_FALSE(dialog->PSerial->isVisibleTo(dialog.get()));
  EXPECT_FALSE(dialog->PEthernet->isVisibleTo(dialog.get()));
}

// Two entries matter at closing: COM2, whose panel is shown, and COM1, which the double click
// chose but which is no longer shown. Both must be in com.cfg although the dialog is left through
// reject and OK was never pressed.
TEST_F(ConfigDialog, ClosingSavesTheShownAndTheChosenEntryAndThePosition) {  // #16
  system = {{"/dev/ttyS0", ""}, {"/dev/ttyS1", ""}};
  dialog->EnumeratePorts();
  dialog->TVPortsDblClick(dialog->ItemOf(EntryNamed("COM1")));
  EntryNamed("COM1")->StopBits = 2;  // as SelectCurrent leaves the link's settings in it
  dialog->TVPortsClick(dialog->ItemOf(EntryNamed("COM2")));
  dialog->CB_ByteSize->setCurrentIndex(6);
  dialog->reject();
  const QByteArray com = home.ReadFile("Library/com.cfg");
  // Rate=2 is the untouched default, the list position of 9600. Size=6 is the position set just
  // before closing.
  EXPECT_TRUE(com.contains("[COM2]\r\nRate=2\r\nSize=6\r\n")) << com.constData();
  EXPECT_TRUE(com.contains("[COM1]\r\nRate=2\r\nSize=7\r\nParity=0\r\nBits=2\r\n"))
      << com.constData();
  EXPECT_TRUE(cfg->SectionExists("TFConfig"));
  // The width is compared with the live widget, so the test depends on no fixed window size.
  EXPECT_EQ(cfg->ReadInteger("TFConfig", "Width", 0), dialog->width());
}

// The stored gateway password cannot be unsealed (the key file is gone): the dialog says so,
// and opening and closing it, with the link on the gateway, leaves the stored secret alone.
TEST_F(ConfigDialog, AGatewayPasswordThatCannotBeReadIsToldAndKept) {  // #24
  {
    // A second credential store writes com.cfg and goes out of scope with this block, so the
    // dialog has to work from what lies on disk.
    TCredentialStore sealing;
    TIniFile comCfg(TComConfig::DefaultPath());
    TComConfig writer(comCfg, sealing);
    TCommunicationPort port;
    port.Name = "ethernet";
    port.PortKind = pkGateway;
    port.PortNo = 80;
    port.Host = "10.0.0.7";
    port.Password = "tajne";
    port.SavePassword = true;
    ASSERT_TRUE(writer.SavePort(port));
  }
  const QByteArray stored = home.ReadFile("Library/com.cfg");
  // Makes sure a sealed value really is on disk; otherwise the comparison after closing would
  // prove nothing about it.
  ASSERT_TRUE(stored.contains("Pswd=S:"));
  ASSERT_TRUE(QFile::remove(TCredentialStore::KeyFilePath()));
  controller->PortKind = pkGateway;  // the link runs over the gateway: its entry is shown

  // The window is really shown here because the label is checked with isVisible, which needs every
  // parent up to the window to be visible too.
  dialog->show();
  dialog->EnumeratePorts();
  dialog->SelectCurrent();
  TCommunicationPort* gateway = EntryNamed("ethernet");
  ASSERT_NE(gateway, nullptr);
  EXPECT_TRUE(gateway->PasswordUnreadable);
  EXPECT_TRUE(dialog->LPasswordUnread->isVisible());
  EXPECT_TRUE(dialog->LPasswordUnread->text().startsWith(
      QString::fromUtf8("Zapamiętanego hasła nie udało się odczytać")));
  dialog->reject();
  // Cuts out the text from "Pswd=" up to the line end, or returns an empty array if the key is
  // missing. Comparing this one line leaves closing free to rewrite the other keys of the section.
  const auto pswd = [](const QByteArray& text) {
    const int at = text.indexOf("Pswd=");
    return at < 0 ? QByteArray() : text.mid(at, text.indexOf("\r\n", at) - at);
  };
  EXPECT_EQ(pswd(home.ReadFile("Library/com.cfg")), pswd(stored));
  // Two missing keys would compare equal, so the stored line must not be empty.
  EXPECT_FALSE(pswd(stored).isEmpty());
}

// The gateway is chosen while its host is still the text shown for an unset address. OK then has
// to report the failure, stay open and store nothing, although the controller has already been
// switched to the gateway kind.
TEST_F(ConfigDialog, GatewayStillNotSpecifiedFailsWithTheWarning) {  // #16
  dialog->EnumeratePorts();
  QTreeWidgetItem* ethernet = dialog->ItemOf(EntryNamed("ethernet"));
  dialog->TVPortsClick(ethernet);
  EXPECT_EQ(dialog->EEthAddress->text(), QString::fromUtf8("nie określony"));
  EXPECT_EQ(dialog->EEthPort->text(), "80");
  dialog->TVPortsDblClick(ethernet);
  ASSERT_EQ(dialog->Chosen(), EntryNamed("ethernet"));
  dialog->BOkClick();
  EXPECT_EQ(prompts.Infos, QStringList({kGatewayFailed})) << "a warning, and only it";
  EXPECT_NE(dialog->result(), QDialog::Accepted) << "the dialog stays open";
  EXPECT_EQ(controller->PortKind, pkGateway) << "the link keeps the new kind, disconnected";
  EXPECT_FALSE(controller->Active);
  EXPECT_EQ(controller->MCS, 0);
  // ValueExists is used because a read with a default could not tell a missing key from one that
  // holds the default.
  EXPECT_FALSE(cfg->ValueExists("Communication", "PortKind")) << "nothing is stored";
}

TEST_F(ConfigDialog, PortNumberTextThatIsNoNumberChangesNothing) {  // #16
  dialog->EnumeratePorts();
  dialog->TVPortsClick(dialog->ItemOf(EntryNamed("ethernet")));
  dialog->EEthPort->setText("");
  // Qt does not emit textEdited on setText, so the signal is emitted by hand to reach the handler.
  // "50x" and the empty text are no numbers, 70000 is above 65535 and 0 is below the lowest port
  // allowed. The entry must still hold 80 after all four, so half-typed text cannot spoil it.
  for (const char* text : {"50x", "", "70000", "0"}) dialog->EEthPort->textEdited(text);
  EXPECT_EQ(EntryNamed("ethernet")->PortNo, 80);
  dialog->EEthPort->textEdited("5020");
  dialog->EEthAddress->textEdited("gw.example");
  EXPECT_EQ(EntryNamed("ethernet")->PortNo, 5020);
  EXPECT_EQ(EntryNamed("ethernet")->Host, "gw.example");
}

// The port's test on OK and the polling after it use the same line, so the simulator's record
// shows whether the probe was repeated. The one '?' must come first, and the byte after it must
// already open a polling frame.
TEST_F(ConfigDialog, TestAfterOpeningSendsExactlyOneQuestionMark) {  // #16
  testing::LineRig line;
  ASSERT_TRUE(line.Ok());
  // Maps COM1 to the simulated line, and Port=1 below makes it the link's own port. The station
  // has to be built anew afterwards to run with these settings.
  home.WriteFile("Library/ports.map", ("COM1=" + line.SlavePath() + "\n").toUtf8());
  cfg->WriteInteger("Communication", "Port", 1);
  cfg->WriteInteger("Communication", "rsPullDelay", 20);
  MakeStation();
  dialog->EnumeratePorts();
  dialog->SelectCurrent();
  ASSERT_EQ(dialog->Chosen(), EntryNamed("COM1")) << "the link's own port is the one in use";
  dialog->BOkClick();
  ASSERT_EQ(dialog->result(), QDialog::Accepted) << prompts.Infos.join('\n').toStdString();
  EXPECT_EQ(prompts.Infos,
            QStringList({QString::fromUtf8("Od teraz komunikacja odbywa się poprzez COM1")}));
  EXPECT_EQ(controller->ConnectionName, "COM1");

  // Polling starts; once the simulator has answered a request, everything before it is known.
  controller->AddDevice(1);
  controller->Connect();
  ASSERT_TRUE(PumpUntil([&] { return line.Answered > 0; }, 10000));
  ASSERT_FALSE(line.Received.isEmpty());
  EXPECT_EQ(line.Received[0], '?');
  EXPECT_EQ(line.Received.count('?'), 1);
  EXPECT_EQ(line.Received[1], ':') << "the next byte starts a frame";
}

// Follows a device given by path through its whole life: ttyS0 holds COM1, so the line becomes
// COM2. It starts as an entry that is not pinned, gets its line in ports.map and Port=2 in
// Main.cfg on OK, and must then work after a restart.
TEST_F(ConfigDialog, ChosenPtyIsWrittenToPortsMapAndUsedAfterARestart) {  // #16
  testing::LineRig line;
  ASSERT_TRUE(line.Ok());
  system = {{"/dev/ttyS0", ""}};  // COM1 by the sorted list
  dialog->EnumeratePorts();
  dialog->SelectCurrent();
  ASSERT_TRUE(dialog->AddDevicePort(line.SlavePath()));
  ASSERT_NE(dialog->Chosen(), nullptr);
  EXPECT_EQ(dialog->Chosen()->Name, "COM2");
  EXPECT_EQ(dialog->Displayed(), dialog->Chosen());
  EXPECT_FALSE(home.ReadFile("Library/ports.map").contains("COM2")) << "not before OK";
  dialog->BOkClick();
  ASSERT_EQ(dialog->result(), QDialog::Accepted) << prompts.Infos.join('\n').toStdString();
  EXPECT_EQ(home.ReadFile("Library/ports.map"), ("COM2=" + line.SlavePath() + "\n").toUtf8());
  // A default of -1 makes a missing key fail as clearly as a wrong value. PortKind 0 is the serial
  // kind, and BRate holds the rate itself, 9600, unlike the list position kept as Rate in com.cfg.
  EXPECT_EQ(cfg->ReadInteger("Communication", "PortKind", -1), 0);
  EXPECT_EQ(cfg->ReadInteger("Communication", "Port", -1), 2);
  EXPECT_EQ(cfg->ReadInteger("Communication", "BRate", -1), 9600);

  // A new start of the station finds the port by its number alone.
  cfg->WriteInteger("Communication", "rsPullDelay", 20);
  // `system` still lists ttyS0 alone, so Port=2 can lead to the simulated line only through
  // ports.map.
  MakeStation();
  int passes = 0;
  // Counts finished passes, so the wait below ends on a completed round of polling and not merely
  // on an opened port.
  controller->OnDeviceUpdate = [&](TKVRDevice*, TChangeFlags flags) {
    if (flags & dcPassDone) ++passes;
  };
  controller->AddDevice(1);
  controller->Connect();
  ASSERT_TRUE(controller->Active);
  EXPECT_TRUE(PumpUntil([&] { return passes > 0; }, 15000));
}

// With a listening gateway the test made by OK succeeds, and the choice is stored twice: kind,
// host and port for the link in Main.cfg, and the entry's own settings in com.cfg.
TEST_F(ConfigDialog, GatewayChosenAndReachedIsStored) {  // #16
  testing::GatewayRig gateway;
  ASSERT_TRUE(gateway.Listening());
  dialog->EnumeratePorts();
  TCommunicationPort* ethernet = EntryNamed("ethernet");
  // Edits go into the entry whose panel is shown, so the click has to come before them. The double
  // click afterwards chooses the entry for OK.
  dialog->TVPortsClick(dialog->ItemOf(ethernet));
  dialog->EEthAddress->textEdited("127.0.0.1");
  dialog->EEthPort->textEdited(QString::number(gateway.Port()));
  dialog->TVPortsDblClick(dialog->ItemOf(ethernet));
  dialog->BOkClick();
  ASSERT_EQ(dialog->result(), QDialog::Accepted) << prompts.Infos.join('\n').toStdString();
  EXPECT_EQ(prompts.Infos,
            QStringList({QString::fromUtf8("Od teraz komunikacja odbywa się poprzez ethernet")}));
  EXPECT_EQ(cfg->ReadInteger("Communication", "PortKind", -1), 2);
  EXPECT_EQ(cfg->ReadString("Communication", "ethHost", ""), "127.0.0.1");
  EXPECT_EQ(cfg->ReadInteger("Communication", "ethPort", -1), gateway.Port());
  EXPECT_TRUE(home.ReadFile("Library/com.cfg").contains("Host=127.0.0.1\r\n"));

  // Shown again, the dialog marks the gateway as the entry in use.
  dialog->EnumeratePorts();
  dialog->SelectCurrent();
  ASSERT_NE(dialog->Chosen(), nullptr);
  EXPECT_EQ(dialog->Chosen()->Name, "ethernet");
  EXPECT_EQ(dialog->EEthAddress->text(), "127.0.0.1");
}

TEST_F(ConfigDialog, AdvancedButtonOnlyWithAdvsrv) {  // #16
  // One dialog serves both passes, which shows that the flag is taken up again when the tree is
  // listed and the entry shown.
  for (const bool advsrv : {false, true}) {
    SCOPED_TRACE(advsrv);
    dialog->AdvancedServer = advsrv;
    dialog->EnumeratePorts();
    dialog->TVPortsClick(dialog->ItemOf(EntryNamed("ethernet")));
    EXPECT_EQ(dialog->BEthAdvenced->isVisibleTo(dialog.get()), advsrv);
  }
}

// The callback takes the place of the advanced window and records the link's state while that
// window would be open. In that time the controller is paused and on the gateway with a connected
// client; afterwards the pause, the port kind and the client must be back as they were.
TEST_F(ConfigDialog, AdvancedPausesTheLinkAndGivesItsPortBack) {  // #16
  testing::GatewayRig gateway;
  ASSERT_TRUE(gateway.Listening());
  testing::RecordingEthLog ethLog;
  dialog->EthLog = &ethLog;
  dialog->AdvancedServer = true;
  // The folder for the first pass. The callback returns "/srv/new", which is stored here, so the
  // second pass must be handed that folder instead.
  cfg->WriteString("System", "UpdateFilesPath", "/srv/pages");
  struct Seen {
    bool paused = false;
    int kind = -1;
    int mask = 0;
    QString folder;
  };
  for (const bool prod : {false, true}) {
    SCOPED_TRACE(prod);
    dialog->ProductionMode = prod;
    Seen seen;
    dialog->OpenAdvanced = [&](TEthClient& client, int mask, const QString& folder) {
      // The state has to be taken inside the callback: once BEthAdvencedClick returns, the pause
      // is lifted and the client closed.
      seen = {controller->Paused, controller->PortKind, mask, folder};
      EXPECT_TRUE(client.Active());
      return QString("/srv/new");
    };
    dialog->EnumeratePorts();
    dialog->TVPortsClick(dialog->ItemOf(EntryNamed("ethernet")));
    dialog->EEthAddress->textEdited("127.0.0.1");
    dialog->EEthPort->textEdited(QString::number(gateway.Port()));
    dialog->BEthAdvencedClick();
    EXPECT_TRUE(seen.paused);
    EXPECT_EQ(seen.kind, pkGateway);
    EXPECT_EQ(seen.mask, prod ? 255 : 7);
    EXPECT_EQ(seen.folder, prod ? "/srv/new" : "/srv/pages");
    EXPECT_EQ(cfg->ReadString("System", "UpdateFilesPath", ""), "/srv/new");
    EXPECT_FALSE(controller->Paused);
    EXPECT_EQ(controller->PortKind, pkSerial) << "administering the gateway keeps the serial link";
    EXPECT_FALSE(eth->Active());
    EXPECT_FALSE(controller->Active);
    EXPECT_TRUE(prompts.Infos.isEmpty());
  }
  ASSERT_FALSE(ethLog.Lines.empty());
  EXPECT_EQ(ethLog.Lines.front().first, "Srv Host : 127.0.0.1");
  // Blue is the third byte of this colour value, the reverse of Qt's 0xRRGGBB order.
  EXPECT_EQ(ethLog.Lines.front().second, 0xFF0000u) << "blue";

  // A gateway that does not answer is refused with its warning.
  dialog->OpenAdvanced = [](TEthClient&, int, const QString&) -> QString {
    ADD_FAILURE() << "opened without a connection";
    return QString();
  };
  dialog->EEthAddress->textEdited("127.0.0.1");
  // Port 1 of the local machine is expected to have no listener, so the connection fails and the
  // callback above must not run.
  dialog->EEthPort->textEdited("1");
  dialog->BEthAdvencedClick();
  EXPECT_EQ(prompts.Infos,
            QStringList({QString::fromUtf8(
                "Odmowa dostępu za strony serwera\r\nSprawdź ustawienia i spróbuj ponownie")}));
  // The pause has to be lifted on the failing path too, or the link would stay paused after a
  // refused attempt.
  EXPECT_FALSE(controller->Paused);
}

// One device gives two entries, the serial COM3 and the modem on it, and both have number 3.
// PortKind 1 has to decide, as a search by number alone would stop at the serial entry, which is
// listed first.
TEST_F(ConfigDialog, ModemLinkSelectsTheModemBeforeItsPort) {  // #16
  testing::LineRig line;
  ASSERT_TRUE(line.Ok());
  home.WriteFile("Library/ports.map",
                 ("COM3=" + line.SlavePath() + "\nCOM3.modem=Hayes 56K\n").toUtf8());
  cfg->WriteInteger("Communication", "Port", 3);
  cfg->WriteInteger("Communication", "PortKind", 1);
  MakeStation();
  dialog->EnumeratePorts();
  EXPECT_EQ(Tree(), QStringList({"Porty szeregowe", "  COM3 (" + line.SlavePath() + ")", "Modemy",
                                 "  Hayes 56K (COM3)", "Inernet", "  ethernet"}));
  dialog->SelectCurrent();
  ASSERT_NE(dialog->Chosen(), nullptr);
  EXPECT_EQ(dialog->Chosen()->Name, "Hayes 56K");
  EXPECT_EQ(dialog->Chosen()->PortKind, pkModem);
}

}  // namespace
}  // namespace scopera
