// The station without its windows: the start-up path the desktop and the service share, the
// records of every report and the order in which listeners hear them, the stop, the connection
// watch and the watchdog's sign of life.

#include "station/station.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStringList>

#include "devices/device.h"
#include "link/controller.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "sim_bus.h"
#include "sim_serial_port.h"
#include "station/station_listener.h"
#include "support/fakes.h"
#include "support/temp_home.h"

namespace scopera {
namespace {

// Everything a listener hears, in order, with what the station's files and link were at the time.
class Listener : public TStationListener {
 public:
  explicit Listener(QString name, TStation& station) : name_(std::move(name)), station_(station) {}

  void StationStarted() override { Heard << name_ + " started"; }
  void DeviceReported(TKVRDevice& device, TChangeFlags flags) override {
    // Only alarm and no-answer changes are noted; other reports are left out so that the tests can
    // compare Heard as exact lists.
    if (flags & (dcAlarmCode | dcNoAnswer))
      Heard << QString("%1 report %2").arg(name_).arg(device.Address);
  }
  void AlarmEvent(TKVRDevice& device, TChangeFlags, bool anyAlarm, bool recorded) override {
    Heard << QString("%1 alarm %2 any=%3 recorded=%4")
                 .arg(name_)
                 .arg(device.Address)
                 .arg(anyAlarm)
                 .arg(recorded);
    HistoryBytesThen = QFileInfo(ProgramFolder() + "data.dsh").size();
  }
  void LinkChanged(bool active) override { Heard << name_ + (active ? " link up" : " link down"); }
  void StationStopping() override {
    Heard << name_ + " stopping";
    ActiveWhenStopping = station_.Controller() && station_.Controller()->Active;
  }

  QStringList Heard;
  qint64 HistoryBytesThen = -1;
  bool ActiveWhenStopping = false;

 private:
  QString name_;
  TStation& station_;
};

class StationCore : public ::testing::Test {
 protected:
  StationCore() : cfg(LibraryDir() + "Main.cfg"), bus(1), station(cfg, prompts) {
    const TIniFile::Batch batch(cfg);
    cfg.WriteInteger("Communication", "PortKind", 0);
    cfg.WriteInteger("Communication", "rsTimeOut", 300);
    cfg.WriteInteger("Communication", "rsPullDelay", 20);
  }
  // `first` is declared after station and so is destroyed before it; taken off here, the station
  // holds no pointer to a dead listener while it goes down.
  ~StationCore() override { station.RemoveListener(&first); }

  // The order matters: the listener is added before OpenLink so that it hears the link come up,
  // and the error log is attached before LoadTree so that the skipped section is caught. Section
  // [0] has no address and [3] repeats address 1, so four sections give two devices, the same two
  // the bus carries.
  void Start() {
    home.WriteFile("Library/tree.dtf",
                   "[0]\r\nName=Hala\r\nParent=-1\r\n"
                   "[1]\r\nName=Nawiew\r\nParent=0\r\nAddress=1\r\nDeviceID=23\r\nVersion=31\r\n"
                   "[2]\r\nName=Wywiew\r\nParent=0\r\nAddress=2\r\nDeviceID=240\r\nVersion=31\r\n"
                   "[3]\r\nName=Znowu\r\nParent=-1\r\nAddress=1\r\nDeviceID=23\r\nVersion=31\r\n");
    bus.Add(1, 23, 31);
    bus.Add(2, 240, 31);
    station.AddListener(&first);
    TController& controller = station.CreateController(
        std::make_unique<kvrsim::TSimSerialPort>(bus), std::make_unique<testing::FakeGateway>());
    controller.ErrorLog = &errors;
    station.OpenLink();
    devices = station.LoadTree(LibraryDir() + "tree.dtf");
    station.ApplyStoredSettings();
    station.VerifyDataFiles();
    station.ReportStarted();
  }
  TKVRDevice* Device(int address) { return station.Controller()->FindDevice(address); }
  // Waits until the device has a model and the time of a first sample. It is looked up anew at
  // each turn, so a device not there yet counts as not polled.
  bool Polled(int address) {
    return PumpUntil(
        [&] {
          return Device(address) && Device(address)->Model > 0 &&
                 Device(address)->Sample.SampleTime > 0;
        },
        10000);
  }

  // Built before cfg, which takes its path from LibraryDir(), a folder inside this home.
  testing::TempHome home;
  TIniFile cfg;
  kvrsim::TSimBus bus;
  testing::ScriptedPrompts prompts;
  testing::RecordingLog errors;
  TStation station;
  Listener first{"first", station};
  int devices = 0;
};

TEST_F(StationCore, LoadsTheTreesDevicesUnderTheirNames) {  // #29
  Start();
  EXPECT_EQ(devices, 2) << "address 1 named twice is taken once";
  EXPECT_TRUE(errors.Text().contains("section [3] names address 1 again; skipped"))
      << errors.Text().toStdString();
  ASSERT_TRUE(Polled(2)) << errors.Text().toStdString();
  EXPECT_EQ(station.NameOf(*Device(2)), "Wywiew");
  EXPECT_EQ(Device(2)->SampleFileName, MonitoringDir() + "device_2.irm");
  station.DeviceName = [](const TKVRDevice& device) {
    return "Węzeł " + QString::number(device.Address);
  };
  EXPECT_EQ(station.NameOf(*Device(2)), QString::fromUtf8("Węzeł 2"));
  EXPECT_EQ(first.Heard.mid(0, 2), QStringList({"first link up", "first started"}));
}

TEST_F(StationCore, ListenersHearAnAlarmAfterItsRecordsAndInTheirOrder) {  // #29
  Start();
  Listener second("second", station);
  station.AddListener(&second);
  ASSERT_TRUE(Polled(1) && Polled(2));
  first.Heard.clear();
  second.Heard.clear();

  // 0x201 is 2 * 256 + 1 = 513, the decimal code looked for in Alarm.log below.
  bus.Find(2)->Values().AlarmWord = 0x201;
  // Listeners are told in the order they were added, so once the second has its two entries the
  // first has its own.
  ASSERT_TRUE(PumpUntil([&] { return second.Heard.size() >= 2; }, 10000));
  EXPECT_EQ(first.Heard, QStringList({"first report 2", "first alarm 2 any=1 recorded=1"}));
  EXPECT_EQ(second.Heard, QStringList({"second report 2", "second alarm 2 any=1 recorded=1"}));
  EXPECT_EQ(first.HistoryBytesThen, 32) << "data.dsh has the record when the listener hears";
  EXPECT_TRUE(home.ReadFile("Alarm.log").contains("\tKod alarmu:\t513\r\n"));

  // Another device falls silent while device 2 is still in alarm: the alarm stands.
  first.Heard.clear();
  bus.Find(1)->Muted = true;
  // A report and its alarm come as a pair, so an even count means no pair is half told; only the
  // first pair is compared, as more may follow.
  ASSERT_TRUE(
      PumpUntil([&] { return !first.Heard.isEmpty() && first.Heard.size() % 2 == 0; }, 10000));
  EXPECT_EQ(first.Heard.mid(0, 2),
            QStringList({"first report 1", "first alarm 1 any=1 recorded=1"}));

  // `second` lives only in this test's body, while the station lives on in the fixture, so it must
  // be taken off before the body ends.
  station.RemoveListener(&second);
  first.Heard.clear();
  bus.Find(1)->Muted = false;
  bus.Find(2)->Values().AlarmWord = 0;
  ASSERT_TRUE(
      PumpUntil([&] { return first.Heard.contains("first alarm 2 any=0 recorded=1"); }, 10000))
      << first.Heard.join('\n').toStdString();
  EXPECT_FALSE(station.AnyAlarm());
}

TEST_F(StationCore, ARecordTheDiskRefusesIsToldToTheListenerAndOnceInTheLog) {  // #29
  Start();
  ASSERT_TRUE(Polled(2));
  // A folder under the history file's name makes opening that file for writing fail, even for
  // root.
  ASSERT_TRUE(QDir().mkpath(home.Path("data.dsh")));  // in the history's way
  first.Heard.clear();
  // Called directly with no pump between, so the two failures do not hang on the timing of polls:
  // the listener gets recorded=0, while the log keeps a single line.
  station.DeviceUpdated(Device(2), dcNoAnswer);
  station.DeviceUpdated(Device(2), dcNoAnswer);
  EXPECT_TRUE(first.Heard.contains("first alarm 2 any=0 recorded=0"));
  EXPECT_EQ(errors.Text().count("Alarm record not written"), 1) << errors.Text().toStdString();
}

TEST_F(StationCore, StopTellsTheListenersWhileTheLinkIsStillUpAndHappensOnce) {  // #29
  Start();
  ASSERT_TRUE(Polled(1));
  first.Heard.clear();
  ASSERT_TRUE(station.PrepareStop());
  station.Stop();
  // Noted inside StationStopping: the controller had to exist and be active at that moment, though
  // Stop leaves Controller() null.
  EXPECT_TRUE(first.ActiveWhenStopping);
  EXPECT_EQ(first.Heard, QStringList({"first stopping", "first link down"}));
  EXPECT_EQ(station.Controller(), nullptr);
  EXPECT_EQ(station.Publisher(), nullptr);
  EXPECT_TRUE(station.Closing());
  station.Stop();
  station.LinkWatchTick();  // a watch tick after the stop connects nothing
  EXPECT_EQ(first.Heard.size(), 2);
}

TEST_F(StationCore, TheWatchOpensALinkThatWentDown) {  // #29
  Start();
  ASSERT_TRUE(station.Controller()->Active);
  EXPECT_TRUE(station.LinkWatched());
  // Disconnect closes the link but keeps the controller, so one tick of the watch, called here by
  // hand, can open it again.
  station.Controller()->Disconnect();
  ASSERT_FALSE(station.Controller()->Active);
  station.LinkWatchTick();
  EXPECT_TRUE(station.Controller()->Active);
  station.SetLinkWatch(false);
  EXPECT_FALSE(station.LinkWatched());
}

// The watchdog's sign of life: the cycle must have moved since the last look, unless the link is
// down and there is no cycle to move.
TEST_F(StationCore, TheCycleTurnsWhilePollsGoOnAndStandsWithoutThem) {  // #29
  Start();
  ASSERT_TRUE(station.Controller()->Active);
  // This look only sets the mark for the next one; its result depends on what ran before and is
  // ignored.
  station.CycleTurned();
  EXPECT_TRUE(PumpUntil([&] { return station.CycleTurned(); }, 5000));
  // PumpUntil stops at the look that returned true, which also used up the movement, so a look
  // right after it finds none.
  EXPECT_FALSE(station.CycleTurned()) << "no event ran since the last look";
  station.Controller()->Disconnect();
  EXPECT_TRUE(station.CycleTurned()) << "the link is down";
  EXPECT_TRUE(station.CycleTurned());
}

}  // namespace
}  // namespace scopera
