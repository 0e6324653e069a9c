// The whole station, headless, against kvr-sim on a pty, publishing to a mosquitto broker of the
// test's own: what a dashboard subscribed to the station sees, an outage of the broker, a clean
// shutdown, and a station killed outright (its own process, over TLS with a password from the
// credential store).

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "devices/device.h"
#include "link/controller.h"
#include "platform/credential_store.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "publish/broker.h"
#include "publish/mqtt_publisher.h"
#include "publish/mqtt_settings.h"
#include "publish/subscriber.h"
#include "shell/main_window.h"
#include "sim_bus.h"
#include "support/fakes.h"
#include "support/serial_link.h"
#include "support/sim_process.h"
#include "support/temp_home.h"

namespace scopera {
namespace {

using testing::Broker;
using testing::Subscriber;

// Has to match the Prefix and Station that SetUp writes, "test" and "hala", joined by a slash.
const QByteArray kBase = "test/hala";

// Topic(2, "alarm") gives test/hala/device/2/alarm.
QByteArray Topic(int address, const char* leaf) {
  return kBase + "/device/" + QByteArray::number(address) + "/" + leaf;
}

// Brings a JSON array to the same type as the int16_t overload below, so == compares length and
// values at once. A missing key gives an empty list, which then differs from a list that has
// values.
std::vector<int> Ints(const QJsonValue& array) {
  std::vector<int> values;
  for (const QJsonValue& v : array.toArray()) values.push_back(v.toInt());
  return values;
}

std::vector<int> Ints(const int16_t* values, int count) {
  return std::vector<int>(values, values + count);
}

// Reads the file as bare records with no header. A file that cannot be opened counts as having
// none, so a caller may poll before the first record exists, and the division leaves out an
// incomplete record at the end.
std::vector<TSampleRecord> Records(const QString& path) {
  QFile file(path);
  std::vector<TSampleRecord> records;
  if (!file.open(QIODevice::ReadOnly)) return records;
  const QByteArray bytes = file.readAll();
  records.resize(size_t(bytes.size()) / sizeof(TSampleRecord));
  std::memcpy(records.data(), bytes.constData(), records.size() * sizeof(TSampleRecord));
  return records;
}

// The same sample sent twice (a QoS 1 message the broker took but had not acknowledged when it
// stopped) counts once.
std::vector<QJsonObject> Unique(const std::vector<Subscriber::Message>& messages) {
  // Compares whole payloads and keeps the order of first arrival. insert().second is true only for
  // a payload not seen before.
  std::set<QByteArray> seen;
  std::vector<QJsonObject> unique;
  for (const auto& m : messages)
    if (seen.insert(m.Payload).second) unique.push_back(m.Json());
  return unique;
}

// Converts to local time because the result is compared with the SampleTime of the recorded
// samples.
TDateTime TimeOf(const QJsonObject& o) {
  return ToTDateTime(QDateTime::fromString(o["time"].toString(), Qt::ISODateWithMs).toLocalTime());
}

// Sets up the broker, a listening dashboard, the settings and the simulator, in that order, and
// leaves the station to Start(). The broker comes first because its port is needed by both the
// dashboard and Main.cfg, and the dashboard subscribes before the station exists so that it misses
// none of its messages.
class StationPublishing : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("SCOPERA_FAST_START", "1");
    broker = std::make_unique<Broker>(home.Path("broker"), Broker::Options{});
    ASSERT_TRUE(broker->Start()) << broker->Error().toStdString();
    // The persistent session is what lets the dashboard receive samples published while it is
    // itself cut off by the broker's restart.
    dashboard = std::make_unique<Subscriber>(Subscriber::Options{"dashboard", true});
    ASSERT_TRUE(dashboard->Connect(broker->Port(), kBase + "/#"));

    link = testing::UseSerialLink(home);
    TIniFile cfg(LibraryDir() + "Main.cfg");
    // Recording once a second lets the outage test collect two records per device well within its
    // time limit.
    cfg.WriteFloat("System", "SavePeriod", kOneSecond);
    cfg.WriteBool("MQTT", "Enabled", true);
    cfg.WriteInteger("MQTT", "Port", broker->Port());
    cfg.WriteString("MQTT", "Prefix", "test");
    cfg.WriteString("MQTT", "Station", "hala");
    // Node 0 has no address. Nodes 1 to 3 carry the address, model and version given to the
    // simulator below, and the test's plant table repeats them; the three have to change together.
    home.WriteFile("Library/tree.dtf",
                   "[0]\r\nName=Hala\r\nParent=-1\r\n"
                   "[1]\r\nName=Nawiew\r\nParent=0\r\nAddress=1\r\nDeviceID=23\r\nVersion=31\r\n"
                   "[2]\r\nName=Wywiew\r\nParent=0\r\nAddress=2\r\nDeviceID=240\r\nVersion=31\r\n"
                   "[3]\r\nName=Biuro\r\nParent=-1\r\nAddress=3\r\nDeviceID=110\r\nVersion=12\r\n");
    sim = std::make_unique<testing::SimProcess>(
        KVR_SIM_PATH, QStringList{"--pty", link, "--seed", "7", "--device", "1:23:31", "--device",
                                  "2:240:31", "--device", "3:110:12"});
    ASSERT_TRUE(sim->Start(link)) << sim->Output().constData();
  }

  void TearDown() override {
    // The station goes first, while its serial line and broker still exist.
    main.reset();
    sim.reset();
    dashboard.reset();
    broker.reset();
    qunsetenv("SCOPERA_FAST_START");
  }

  // The prompts are set before startup so that a question asked during it goes to the script. The
  // reference lasts until main is reset.
  TFMain& Start() {
    main = std::make_unique<TFMain>(QStringList{});
    main->SetPrompts(&prompts);
    main->RunStartup();
    main->FinishStartup();
    return *main;
  }

  // Declared first and so destroyed last, after the members that work with paths inside it.
  testing::TempHome home;
  std::unique_ptr<Broker> broker;
  std::unique_ptr<Subscriber> dashboard;
  QString link;
  std::unique_ptr<testing::SimProcess> sim;
  testing::ScriptedPrompts prompts;
  std::unique_ptr<TFMain> main;
};

TEST_F(StationPublishing, DashboardSeesStatesSamplesAlarmsThroughAnOutageAndTheShutdown) {  // #19
  TFMain& station = Start();
  ASSERT_TRUE(station.Controller()->Active);
  ASSERT_NE(station.Publisher(), nullptr);
  ASSERT_TRUE(dashboard->WaitFor([&] {
    return dashboard->Count(kBase + "/status", "online") == 1;
  })) << broker->Log().constData();
  ASSERT_TRUE(dashboard->WaitFor([&] {
    for (int address : {1, 2, 3})
      if (dashboard->On(Topic(address, "sample")).size() < 3) return false;
    return true;
  }));

  // Someone who comes later gets the retained status and one state per device, whose raw values
  // are those the simulator served in one of its poll passes.
  Subscriber late({"late"});
  ASSERT_TRUE(late.Connect(broker->Port(), kBase + "/#"));
  ASSERT_TRUE(late.WaitFor([&] {
    for (int address : {1, 2, 3})
      if (late.On(Topic(address, "state")).empty()) return false;
    return !late.On(kBase + "/status").empty();
  }));
  ASSERT_EQ(late.On(kBase + "/status").front().Payload, "online");
  // A broker sets this flag when it hands a stored message to a new subscriber, which tells it
  // from one published just now.
  EXPECT_TRUE(late.On(kBase + "/status").front().Retained);
  // Seeded with 7 like the --seed argument of SetUp, so this copy runs through the same values as
  // the simulator process.
  kvrsim::TSimBus expected(7);
  const std::tuple<int, int, int, const char*> plant[] = {
      {1, 23, 31, "Nawiew"}, {2, 240, 31, "Wywiew"}, {3, 110, 12, "Biuro"}};
  for (const auto& [address, model, version, name] : plant) {
    SCOPED_TRACE(address);
    kvrsim::TSimController& sim = expected.Add(uint8_t(address), model, version);
    const Subscriber::Message state = late.On(Topic(address, "state")).front();
    EXPECT_TRUE(state.Retained);
    const QJsonObject o = state.Json();
    EXPECT_EQ(o["address"].toInt(), address);
    EXPECT_EQ(o["name"].toString(), name) << "the tree's name";
    EXPECT_EQ(o["model"].toInt(), model);
    EXPECT_EQ(o["version"].toInt(), version);
    EXPECT_TRUE(o["connected"].toBool());
    const QJsonObject raw = o["raw"].toObject();
    const kvrsim::TSimCounts& n = sim.Counts();
    bool served = false;
    // The pass the state was read in is unknown, so the copy drifts on, up to 2000 passes, until
    // all fields match within one pass. Fields that match only in different passes do not count.
    // The drift left behind does no harm, since later only the counts of this copy are used.
    for (int pass = 0; pass < 2000 && !served; ++pass, sim.Drift()) {
      const kvrsim::TSimValues& v = sim.Values();
      // Only as many entries as the model's counts are compared. The state carries the fourth set
      // value one higher than the simulator holds it: 2 there is 3 here.
      served = Ints(raw["B"]) == Ints(v.B, n.InB) && Ints(raw["X"]) == Ints(v.X, n.InX) &&
               Ints(raw["P"]) == Ints(v.P, n.OutP) && Ints(raw["Y"]) == Ints(v.Y, n.OutY) &&
               raw["inBits"].toInteger() == v.InBits && raw["outBits"].toInteger() == v.OutBits &&
               raw["status"].toInteger() == v.StatusWord &&
               Ints(raw["SV"]) == std::vector<int>{v.SetValues[0], v.SetValues[1], v.SetValues[2],
                                                   v.SetValues[3] + 1};
    }
    EXPECT_TRUE(served) << "state not served by the simulator: " << state.Payload.constData();
    EXPECT_EQ(o["values"].toObject().size() > 0, true);
  }

  // An alarm raised in the simulator.
  sim->Command("alarm 2 0x201");
  ASSERT_TRUE(dashboard->WaitFor([&] { return !dashboard->On(Topic(2, "alarm")).empty(); }));
  const QJsonObject alarm = dashboard->On(Topic(2, "alarm")).front().Json();
  EXPECT_EQ(alarm["alarm"].toInt(), 0x201);
  EXPECT_EQ(alarm["alarms"].toArray(),
            (QJsonArray{QString::fromUtf8("Alarm przeciwzamarzaniowy nagrzewnic"),
                        QString::fromUtf8("Zabrudzenie filtrów")}));
  EXPECT_EQ(alarm["raised"].toArray().size(), 2);
  EXPECT_EQ(alarm["name"].toString(), "Wywiew");

  // The broker stops while every device records twice: the station keeps recording and its
  // samples wait.
  const TDateTime stopped = Now();
  broker->Stop();
  // Reads the file again at each call, because the station appends to it during the wait.
  const auto recordedSinceStop = [&](int address) {
    const std::vector<TSampleRecord> records =
        Records(home.Path(QString("Monitoring/device_%1.irm").arg(address)));
    return std::count_if(records.begin(), records.end(),
                         [&](const TSampleRecord& r) { return r.SampleTime > stopped; });
  };
  // The station runs in this process, so the wait has to pump its events; sleeping here would stop
  // the recording it waits for.
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (int address : {1, 2, 3})
          if (recordedSinceStop(address) < 2) return false;
        return true;
      },
      60000));
  const TDateTime restarted = Now();
  EXPECT_GT(station.Publisher()->QueueSize(), 0);
  EXPECT_FALSE(station.Publisher()->Connected());
  ASSERT_TRUE(broker->Start()) << broker->Error().toStdString();
  ASSERT_TRUE(dashboard->WaitFor(
      [&] {
        // One "online" came at startup, so a second one means a new login. The empty queue is
        // asked for as well, because the login alone does not show that the waiting samples went
        // out.
        return dashboard->Count(kBase + "/status", "online") >= 2 &&
               station.Publisher()->QueueSize() == 0;
      },
      90000))
      << "reconnected and drained";

  // A clean shutdown says "offline". (The broker, restarted with its sessions, may already have
  // spoken the last will of the connection its stop broke.)
  const int offline = dashboard->Count(kBase + "/status", "offline");
  main->close();
  ASSERT_TRUE(dashboard->WaitFor([&] {
    return dashboard->Count(kBase + "/status", "offline") == offline + 1;
  })) << home.ReadFile("Library/err.log").constData()
      << broker->Log().right(3000).constData();
  EXPECT_EQ(dashboard->On(kBase + "/status").back().Payload, "offline");
  // The station is destroyed before its files are read, so the record counts can no longer grow
  // during the comparison.
  main.reset();

  // One sample message per record written, in order, with the record's values.
  for (int address : {1, 2, 3}) {
    SCOPED_TRACE(address);
    const std::vector<TSampleRecord> records =
        Records(home.Path(QString("Monitoring/device_%1.irm").arg(address)));
    const std::vector<QJsonObject> samples = Unique(dashboard->On(Topic(address, "sample")));
    EXPECT_GE(std::count_if(records.begin(), records.end(),
                            [&](const TSampleRecord& r) {
                              return r.SampleTime > stopped && r.SampleTime < restarted;
                            }),
              2)
        << "recorded while the broker was away";
    // The sizes have to be equal before the loop pairs record i with sample i; one lost sample
    // would shift all the pairs after it.
    ASSERT_EQ(samples.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE(i);
      const TSampleRecord& r = records[i];
      const QJsonObject raw = samples[i]["raw"].toObject();
      const kvrsim::TSimCounts& n = expected.Find(uint8_t(address))->Counts();
      EXPECT_EQ(Ints(raw["B"]), Ints(r.B, n.InB));
      EXPECT_EQ(Ints(raw["X"]), Ints(r.X, n.InX));
      EXPECT_EQ(Ints(raw["P"]), Ints(r.P, n.OutP));
      EXPECT_EQ(Ints(raw["Y"]), Ints(r.Y, n.OutY));
      EXPECT_EQ(raw["status"].toInteger(), r.StatusWord);
      EXPECT_EQ(samples[i]["alarm"].toInteger(), r.AlarmWord);
      // Times are in days and a day has 86400000 ms, so this allows 1.5 ms, room for the whole
      // milliseconds the JSON text keeps.
      EXPECT_NEAR(TimeOf(samples[i]), r.SampleTime, 1.5 / 86400000.0);
      if (i > 0) {
        EXPECT_GT(TimeOf(samples[i]), TimeOf(samples[i - 1])) << "in order";
      }
    }
  }

  // The outage in the controller log: once as it began, once as it ended.
  const QByteArray log = home.ReadFile("Library/err.log");
  // One line for the start and one for the end of the outage. The text stops before the port,
  // which is known only at run time.
  EXPECT_EQ(log.count("MQTT broker 127.0.0.1:"), 2) << log.constData();
  EXPECT_EQ(log.count("unreachable"), 1) << log.constData();
  EXPECT_EQ(log.count("reachable again after"), 1) << log.constData();
  EXPECT_TRUE(log.contains("; 0 messages dropped")) << log.constData();
}

TEST(StationProcess, KilledStationGoesOfflineThroughItsWillOverTlsWithAStoredPassword) {  // #19
  testing::TempHome home;
  Broker broker(home.Path("broker"), {true, false, {{"hala", "Haslo-Stacji-19"}, {"panel", "p"}}});
  ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
  Subscriber dashboard({"dashboard", false, broker.CaFile(), "panel", "p"});
  ASSERT_TRUE(dashboard.Connect(broker.Port(), "test/zdalna/#"));

  TIniFile cfg(LibraryDir() + "Main.cfg");
  TMqttSettings s;
  s.Enabled = true;
  s.Port = broker.Port();
  s.Tls = true;
  s.CaFile = broker.CaFile();
  s.User = "hala";
  s.Password = "Haslo-Stacji-19";
  s.Prefix = "test";
  s.Station = "zdalna";
  // The other process takes its settings from disk, so they are saved before it starts.
  ASSERT_TRUE(SaveMqttSettings(cfg, s));
  ASSERT_FALSE(home.ReadFile("Library/Main.cfg").contains("Haslo-Stacji-19"));

  QProcess station;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("SCOPERA_FAST_START", "1");
  station.setProcessEnvironment(env);
  station.setProcessChannelMode(QProcess::MergedChannels);
  station.start(SCOPERA_EXE, {});
  ASSERT_TRUE(station.waitForStarted(5000));
  // Kept in a variable so that a station that never came online is killed before the assertion
  // leaves the test.
  const bool online = dashboard.WaitFor(
      [&] { return dashboard.Count("test/zdalna/status", "online") == 1; }, 30000);
  if (!online) station.kill();
  ASSERT_TRUE(online) << broker.Log().constData() << station.readAll().constData();
  EXPECT_TRUE(broker.Log().contains("u'hala'")) << "logged in as the station's account";

  station.kill();  // no clean-up of its own: the broker speaks its last will
  station.waitForFinished(5000);
  ASSERT_TRUE(dashboard.WaitFor([&] {
    return dashboard.Count("test/zdalna/status", "offline") == 1;
  })) << broker.Log().constData();
  // Connects after the station has died, so what it gets can only be the retained will.
  Subscriber late({"late", false, broker.CaFile(), "panel", "p"});
  ASSERT_TRUE(late.Connect(broker.Port(), "test/zdalna/status"));
  ASSERT_TRUE(late.WaitFor([&] { return !late.Messages().empty(); }));
  EXPECT_EQ(late.Messages().front().Payload, "offline");
  EXPECT_TRUE(late.Messages().front().Retained);
}

}  // namespace
}  // namespace scopera
