// The whole station, headless, against the kvr-sim program on a pty: start-up with a tree,
// polling and samples, an alarm raised in the simulator travelling to the tree, the alarm
// records and the notification, its reset from the tree reaching the simulator, and the
// shutdown writing the tree and the layouts.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QTreeWidgetItem>
#include <csignal>

#include "alarms/alarm_notifier.h"
#include "devices/device.h"
#include "devicetree/device_list.h"
#include "devicetree/device_tree_view.h"
#include "devicetree/tree_node.h"
#include "kit/tray_icon.h"
#include "link/controller.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "shell/main_window.h"
#include "support/cheap_passwords.h"
#include "support/fakes.h"
#include "support/serial_link.h"
#include "support/sim_process.h"
#include "support/temp_home.h"

namespace scopera {
namespace {

// The operator at the keyboard: logs in as asked and confirms with the password.
class Operator : public TLoginDialogs {
 public:
  bool AskLogin(QString* login, QString* password) override {
    *login = Login;
    *password = Password;
    return true;
  }
  bool AskPassword(QString* password) override {
    ++PasswordAsked;
    *password = Password;
    return true;
  }
  bool AskNewPassword(QString*, QString*) override { return false; }
  QString Login = "jan", Password = "tajne";
  int PasswordAsked = 0;
};

class Station : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("SCOPERA_FAST_START", "1");
    link = testing::UseSerialLink(home);
    // One group with two controllers, a third one loose at the top, as the station saved them.
    home.WriteFile("Library/tree.dtf",
                   "[0]\r\nName=Hala\r\nParent=-1\r\n"
                   "[1]\r\nName=Nawiew\r\nParent=0\r\nAddress=1\r\nDeviceID=23\r\nVersion=31\r\n"
                   "[2]\r\nName=Wywiew\r\nParent=0\r\nAddress=2\r\nDeviceID=240\r\nVersion=31\r\n"
                   "[3]\r\nName=Biuro\r\nParent=-1\r\nAddress=3\r\nDeviceID=110\r\nVersion=12\r\n");
    sim = std::make_unique<testing::SimProcess>(
        KVR_SIM_PATH, QStringList{"--pty", link, "--verbose", "--seed", "7", "--device", "1:23:31",
                                  "--device", "2:240:31", "--device", "3:110:12"});
    ASSERT_TRUE(sim->Start(link)) << sim->Output().constData();
  }

  void TearDown() override {
    main.reset();
    sim.reset();
    qunsetenv("SCOPERA_FAST_START");
  }

  TFMain& Start() {
    main = std::make_unique<TFMain>(QStringList{});
    main->SetPrompts(&prompts);
    main->SetLoginDialogs(&oper);
    main->RunStartup();
    main->FinishStartup();
    return *main;
  }

  TKVRDevice* Device(int address) { return main->Controller()->FindDevice(address); }
  int Picture(int address) {
    return TDeviceTreeView::Picture(main->DeviceList()->NodeOf(Device(address)));
  }
  bool WaitFor(const std::function<bool()>& condition, int ms = 15000) {
    return PumpUntil(condition, ms);
  }

  testing::TempHome home;
  testing::CheapPasswordVerifiers cheapPasswords;
  QString link;
  std::unique_ptr<testing::SimProcess> sim;
  testing::ScriptedPrompts prompts;
  Operator oper;
  std::unique_ptr<TFMain> main;
};

TEST_F(Station, PollsTheTreeAlarmsResetsAndShutsDown) {
  TFMain& station = Start();
  ASSERT_EQ(station.Controller()->DeviceCount(), 3) << "the devices of the tree";
  ASSERT_TRUE(station.Controller()->Active) << prompts.Errors.join('\n').toStdString();
  EXPECT_EQ(station.windowTitle(), QString::fromUtf8("KVR Program Monitorujący (Podłączony) "));

  // Polled: identified, on, samples on disk.
  ASSERT_TRUE(WaitFor([&] {
    for (int address : {1, 2, 3})
      if (Picture(address) != npOn) return false;
    return true;
  })) << sim->Output().constData();
  EXPECT_EQ(Device(2)->Model, 240);
  EXPECT_EQ(Device(3)->GetVersion(), 12);
  ASSERT_TRUE(WaitFor([&] { return QFileInfo(Device(1)->SampleFileName).size() >= 2 * 152; }))
      << "samples of device 1 in " << Device(1)->SampleFileName.toStdString();

  // An alarm raised in the simulator.
  sim->Command("alarm 2 0x201");
  ASSERT_TRUE(WaitFor([&] { return Picture(2) == npAlarm; }));
  EXPECT_EQ(Device(2)->Sample.AlarmWord, 0x201u);
  EXPECT_TRUE(station.AlarmActive());
  EXPECT_TRUE(station.Notifier().Active());
  EXPECT_EQ(station.Tray().State(), TTrayIcon::tsAlarm);
  EXPECT_EQ(Picture(1), npOn) << "the other devices stay as they were";
  const QByteArray log = home.ReadFile("Alarm.log");
  EXPECT_TRUE(log.contains("\tAdres:\t\t2\r\n")) << log.constData();
  EXPECT_TRUE(log.contains("\tKod alarmu:\t513\r\n")) << log.constData();
  const QByteArray records = home.ReadFile("data.dsh");
  ASSERT_GE(records.size(), 32);
  EXPECT_EQ(records.size() % 32, 0);
  // The group of the device in alarm cannot be collapsed while alarms are shown.
  QTreeWidgetItem* group = station.DeviceList()->NodeOf(Device(2))->parent();
  ASSERT_NE(group, nullptr);
  group->setExpanded(false);
  EXPECT_TRUE(group->isExpanded());

  // Reset from the tree by a logged-in operator, confirmed with the password.
  ASSERT_TRUE(station.Session().Users.AddUser("Jan", "jan", "tajne", 1, 80000));
  station.Session().FailurePauseMs = 0;
  station.Session().LoginCommand();
  ASSERT_TRUE(station.Session().LoggedIn());
  station.DeviceList()->Tree()->clearSelection();
  group->setSelected(true);
  station.DeviceList()->Tree()->setCurrentItem(group);
  station.DeviceList()->ValidateMenu();
  ASSERT_TRUE(station.DeviceList()->ActResetAllAlarms->isEnabled());
  const qsizetype recordsBefore = home.ReadFile("data.dsh").size();
  station.DeviceList()->ActResetAllAlarms->trigger();
  EXPECT_EQ(oper.PasswordAsked, 1) << "one device of the group was in alarm";
  ASSERT_TRUE(WaitFor([&] { return Device(2)->Sample.AlarmWord == 0 && Picture(2) == npOn; }))
      << sim->Output().right(2000).constData();
  EXPECT_TRUE(sim->Output().contains("addr 2 fn 0x10 answered")) << "the simulator saw the reset";
  EXPECT_FALSE(station.AlarmActive());
  EXPECT_FALSE(station.Notifier().Active());
  EXPECT_EQ(station.Tray().State(), TTrayIcon::tsConnected);
  EXPECT_GT(home.ReadFile("data.dsh").size(), recordsBefore) << "the reset is recorded";

  // Shutdown: the tree and the layouts are written.
  QFile::remove(LibraryDir() + "tree.dtf");
  station.close();
  main.reset();
  TIniFile tree(LibraryDir() + "tree.dtf");
  EXPECT_EQ(tree.ReadString("0", "Name", ""), "Hala");
  EXPECT_EQ(tree.ReadInteger("2", "Address", 0), 2);
  EXPECT_EQ(tree.ReadString("3", "Name", ""), "Biuro");
  TIniFile cfg(LibraryDir() + "Main.cfg");
  EXPECT_TRUE(cfg.SectionExists("TFMain"));
  EXPECT_TRUE(cfg.SectionExists("TFDeviceList"));
}


// "Zamknij" while the link waits on the gateway with events running: the station closes once
// the wait has returned, not under it.
TEST(StationOverGateway, CloseDuringALinkWaitWaitsForIt) {
  testing::TempHome home;
  qputenv("SCOPERA_FAST_START", "1");
  testing::SimProcess sim(KVR_SIM_PATH, {"--tcp", "0", "--device", "1:23:31"});
  const std::optional<QByteArray> port = sim.StartAndWaitFor("tcp 127.0.0.1:");
  ASSERT_TRUE(port);
  {
    TIniFile cfg(LibraryDir() + "Main.cfg");
    cfg.WriteInteger("Communication", "PortKind", 2);
    cfg.WriteString("Communication", "ethHost", "127.0.0.1");
    cfg.WriteInteger("Communication", "ethPort", port->trimmed().toInt());
    cfg.WriteInteger("Communication", "ethPullDelay", 1500);  // each send waits long
  }
  home.WriteFile("Library/tree.dtf",
                 "[0]\r\nName=D1\r\nParent=-1\r\nAddress=1\r\nDeviceID=23\r\nVersion=31\r\n");
  testing::ScriptedPrompts prompts;
  TFMain main(QStringList{});
  main.SetPrompts(&prompts);
  main.RunStartup();
  main.FinishStartup();
  ASSERT_TRUE(main.Controller()->Active) << prompts.Errors.join('\n').toStdString();
  // The poll tick comes long before the gateway's pull delay has passed, so every send step
  // waits for it with events running: the probe below meets a wait whatever the machine's load.
  // With the tick at the pull delay, the wait was over before the tick and the probe saw one
  // only by chance.
  main.Controller()->PollTimer.setInterval(10);

  bool waitSeen = false;
  bool closedUnderTheWait = false;
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (waitSeen || !main.Controller() || !main.Controller()->InLinkWait()) return;
    waitSeen = true;
    main.close();
    closedUnderTheWait = main.Closing();
  });
  probe.start();
  EXPECT_TRUE(PumpUntil([&] { return main.Closing(); }, 15000));
  EXPECT_TRUE(waitSeen);
  EXPECT_FALSE(closedUnderTheWait);
  EXPECT_EQ(main.Controller(), nullptr);
  qunsetenv("SCOPERA_FAST_START");
}

// The station as the system runs it: its own process, closed by a signal (a logout, a service
// stop, Ctrl+C). It shuts down as "Zamknij" does, writing the tree and the layouts, and ends
// by itself.
TEST(StationProcess, ShutdownSignalClosesItWithTheTreeAndLayoutsWritten) {  // #12
  const struct {
    const char* name;
    int signal;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    const QString link = testing::UseSerialLink(home);
    home.WriteFile("Library/tree.dtf",
                   "[0]\r\nName=Hala\r\nParent=-1\r\n"
                   "[1]\r\nName=Nawiew\r\nParent=0\r\nAddress=1\r\nDeviceID=23\r\nVersion=31\r\n");
    testing::SimProcess sim(KVR_SIM_PATH, {"--pty", link, "--verbose", "--device", "1:23:31"});
    ASSERT_TRUE(sim.Start(link)) << sim.Output().constData();

    // The environment of this test (program folder, registry, offscreen) goes to the station.
    QProcess station;
    station.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SCOPERA_FAST_START", "1");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    station.setProcessEnvironment(environment);
    station.start(SCOPERA_PATH, QStringList{});
    ASSERT_TRUE(station.waitForStarted(5000));
    // Running: it polls the controller of its tree.
    ASSERT_TRUE(PumpUntil([&] { return sim.Output().contains("addr 1 fn 0x03 answered"); }, 20000))
        << sim.Output().right(2000).constData() << station.readAll().constData();
    QFile::remove(LibraryDir() + "tree.dtf");  // read at start; written again at shutdown
    ASSERT_FALSE(TIniFile(LibraryDir() + "Main.cfg").SectionExists("TFMain"));

    ::kill(pid_t(station.processId()), c.signal);
    const bool ended = PumpUntil([&] { return station.state() == QProcess::NotRunning; }, 10000);
    if (!ended) station.kill();
    ASSERT_TRUE(ended) << "the station did not end";
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit) << "not killed by the signal";
    EXPECT_EQ(station.exitCode(), 0);

    TIniFile tree(LibraryDir() + "tree.dtf");
    EXPECT_EQ(tree.ReadString("0", "Name", ""), "Hala");
    EXPECT_EQ(tree.ReadInteger("1", "Address", 0), 1);
    TIniFile cfg(LibraryDir() + "Main.cfg");
    EXPECT_TRUE(cfg.SectionExists("TFMain"));
    EXPECT_TRUE(cfg.SectionExists("TFDeviceList"));
    const QByteArray log = home.ReadFile("Library/err.log");
    EXPECT_TRUE(log.contains(QByteArray(c.name) + ": the station closes")) << log.constData();
  }
}

}  // namespace
}  // namespace scopera
