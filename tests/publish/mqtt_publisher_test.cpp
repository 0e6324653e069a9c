// The publisher against a real broker started by the test: a refused login, an outage with a
// full queue, the pace of states and the alarm messages.

#include "publish/mqtt_publisher.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>

#include "devices/device.h"
#include "platform/message_pump.h"
#include "publish/broker.h"
#include "publish/subscriber.h"
#include "support/link_rig.h"

namespace scopera {
namespace {

using testing::Broker;
using testing::Subscriber;

// Gives each test a controller with one device at address 5 that has a single B register, and a
// publisher whose log lines are collected. Tests play the controller's part: they change the
// device's sample and call DeviceUpdated themselves.
class Publisher : public ::testing::Test {
 protected:
  void SetUp() override {
    device = rig.Controller->AddDevice(5);
    device->SetRegisterCounts(1, 0, 0, 0, 0, 0, 0);
    device->IdVersion = 10;
    device->SetModel(23);
    publisher.Log = [this](const QString& line) { log.append(line); };
  }

  TMqttSettings Settings(int port) const {
    TMqttSettings s;
    s.Enabled = true;
    s.Port = port;
    s.Prefix = "test";
    s.Station = "s1";
    // Short pauses keep reconnecting quick enough for a test; the refusal test raises the longest
    // one.
    s.RetryMinMs = 100;
    s.RetryMaxMs = 400;
    return s;
  }

  // A poll pass that leaves B1 at `tenths`.
  void Pass(int16_t tenths) {
    device->Sample.B[0] = tenths;
    device->Sample.SampleTime = Now();
    device->Connected = true;
    device->NoAnswer = false;
    // dcInputRegs says that readings changed, dcPassDone that the pass is complete.
    publisher.DeviceUpdated(device, dcInputRegs | dcPassDone);
  }

  // The raw B1 of each message in order of arrival, so a test can compare a whole sequence at
  // once.
  static QList<int> B1s(const std::vector<Subscriber::Message>& messages) {
    QList<int> values;
    for (const auto& m : messages)
      values.append(m.Json()["raw"].toObject()["B"].toArray()[0].toInt());
    return values;
  }

  testing::LinkRig rig;
  TKVRDevice* device = nullptr;
  // Takes the controller from rig, so rig has to be declared first; it is then also destroyed
  // after the publisher.
  TMqttPublisher publisher{*rig.Controller};
  QStringList log;
};

TEST_F(Publisher, WrongPasswordIsReportedOnceWithoutARetryStorm) {  // #19
  Broker broker(rig.Home.Path("broker"), {false, false, {{"stacja", "dobre-haslo"}}});
  ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
  TMqttSettings s = Settings(broker.Port());
  // Well above RetryMinMs, so that the elapsed time shows which pause was used.
  s.RetryMaxMs = 1500;
  s.User = "stacja";
  s.Password = "zle-haslo";
  QElapsedTimer clock;
  clock.start();
  publisher.Apply(s);
  ASSERT_TRUE(
      PumpUntil([&] { return broker.CountInLog("disconnected, not authorised") >= 3; }, 30000))
      << broker.Log().constData();
  // A refusal waits the longest pause before asking again.
  EXPECT_GE(clock.elapsed(), 2 * s.RetryMaxMs);
  EXPECT_GE(publisher.Attempts(), 3);
  // Three refusals or more, but a single line: repeated failures of the same kind are not logged
  // again.
  ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
  EXPECT_TRUE(log[0].contains("refused the connection")) << log[0].toStdString();
  EXPECT_TRUE(log[0].contains("not authorised")) << log[0].toStdString();
  EXPECT_FALSE(log[0].contains("zle-haslo"));
  const int refusals = broker.CountInLog("disconnected, not authorised");
  EXPECT_GE(refusals, 3);
  // The broker cannot have refused more logins than the publisher tried.
  EXPECT_LE(refusals, publisher.Attempts());

  s.Password = "dobre-haslo";
  // Applying new settings has to end the long pause and connect with the corrected password. It
  // also closes the open outage in the log, which accounts for the second line.
  publisher.Apply(s);
  ASSERT_TRUE(PumpUntil([&] { return publisher.Connected(); }, 10000));
  ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
  EXPECT_TRUE(log[1].startsWith("MQTT publishing stopped during an outage of ")) << "by Apply";
}

// Fills the queue while the broker is down and checks what is left after it returns, once for each
// QoS. Samples may be lost, oldest first; the alarm and the state must survive although they were
// queued before all the samples.
TEST_F(Publisher, OutageDropsTheOldestSamplesKeepsStateAndAlarmAndDrainsInOrder) {  // #19
  for (int qos : {1, 0}) {
    SCOPED_TRACE(qos);
    QStringList lines;
    // Each round has its own publisher and broker, so queue, drop count and log start empty.
    TMqttPublisher outage(*rig.Controller);
    outage.Log = [&lines](const QString& line) { lines.append(line); };
    Broker broker(rig.Home.Path(QString("broker-qos%1").arg(qos)), {});
    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    Subscriber watcher({QString("watcher-%1").arg(qos), true});
    ASSERT_TRUE(watcher.Connect(broker.Port(), "test/s1/#"));
    // The broker keeps its port over Stop and Start, so the settings below stay right when it
    // returns.
    broker.Stop();

    TMqttSettings s = Settings(broker.Port());
    s.QoS = qos;
    s.QueueCapacity = 5;
    outage.Apply(s);
    // Waits until the outage has been noticed, so that everything below is queued and not sent.
    ASSERT_TRUE(PumpUntil([&] { return lines.size() == 1; }, 10000));
    EXPECT_TRUE(lines[0].contains("unreachable")) << lines[0].toStdString();

    device->Sample.AlarmWord = 0x10;
    outage.DeviceUpdated(device, dcAlarmCode);  // an alarm
    device->Sample.B[0] = 77;
    outage.DeviceUpdated(device, dcInputRegs | dcPassDone);  // a state
    const TDateTime t0 = Now();
    // Alarm, state and eight samples make ten messages for five places. Samples 0 to 4 are
    // dropped, which leaves the alarm, the state and samples 5, 6 and 7.
    for (int i = 0; i < 8; ++i) {
      device->Sample.B[0] = int16_t(i);
      device->Sample.SampleTime = t0 + i * kOneSecond;
      outage.SampleRecorded(device);
    }
    EXPECT_EQ(outage.QueueSize(), 5);
    EXPECT_EQ(outage.Dropped(), 5);

    ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
    ASSERT_TRUE(watcher.WaitFor([&] { return watcher.Count("test/s1/status", "online") >= 1; }));
    // The line about the broker's return is not enough, since the queue may still be draining when
    // it is written.
    ASSERT_TRUE(PumpUntil([&] { return lines.size() == 2 && outage.QueueSize() == 0; }, 10000));
    EXPECT_TRUE(lines[1].contains("reachable again")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("; 5 messages dropped")) << lines[1].toStdString();
    outage.Stop();
    // The offline status is sent at the stop, after the queued messages, so its arrival marks the
    // watcher's lists as complete.
    ASSERT_TRUE(watcher.WaitFor([&] { return watcher.Count("test/s1/status", "offline") >= 1; }))
        << broker.Log().constData();
    EXPECT_EQ(B1s(watcher.On("test/s1/device/5/sample")), (QList<int>{5, 6, 7}));
    const auto alarms = watcher.On("test/s1/device/5/alarm");
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0].Json()["alarms"].toArray(),
              QJsonArray{QString::fromUtf8("Alarm przeciwpożarowy")});
    // Only asks that 77 is among the states; others may have been sent as well.
    EXPECT_TRUE(B1s(watcher.On("test/s1/device/5/state")).contains(77));
    // Both rounds share the device, so the second must find it without an alarm, as the first did.
    device->Sample.AlarmWord = 0;
  }
}

TEST_F(Publisher, AStateAtMostOnceASecondAndTheLastOneSent) {  // #19
  Broker broker(rig.Home.Path("broker"), {});
  ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
  Subscriber watcher({"watcher"});
  ASSERT_TRUE(watcher.Connect(broker.Port(), "test/s1/#"));
  const QByteArray kState = "test/s1/device/5/state";
  publisher.Apply(Settings(broker.Port()));
  ASSERT_TRUE(PumpUntil([&] { return publisher.Connected(); }, 10000));
  // The first state goes out at once. States 2 to 5 fall within the same second, each replacing
  // the one waiting, so only 5 follows when the second is over.
  for (int16_t b = 1; b <= 5; ++b) Pass(b);  // five passes within far less than a second
  ASSERT_TRUE(watcher.WaitFor([&] { return B1s(watcher.On(kState)).contains(5); }));
  // A pass that changed nothing publishes nothing, now or at the stop.
  publisher.DeviceUpdated(device, dcPassDone);
  publisher.Stop();
  ASSERT_TRUE(watcher.WaitFor([&] { return watcher.Count("test/s1/status", "offline") == 1; }));
  // The exact list also shows that neither the unchanged pass nor Stop sent 5 a second time.
  EXPECT_EQ(B1s(watcher.On(kState)), (QList<int>{1, 5}));
}

// Walks one device through alarm raised, silence, answering again and alarm cleared. Each of the
// four changes gives exactly one message, and the first normal pass gives none.
TEST_F(Publisher, AlarmMessagesFollowTheAlarmWordAndTheAnswering) {  // #19
  Broker broker(rig.Home.Path("broker"), {});
  ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
  Subscriber watcher({"watcher"});
  ASSERT_TRUE(watcher.Connect(broker.Port(), "test/s1/#"));
  publisher.Apply(Settings(broker.Port()));
  ASSERT_TRUE(PumpUntil([&] { return publisher.Connected(); }, 10000));

  Pass(1);  // answering, no alarm: nothing to say
  device->Sample.AlarmWord = 0x2;
  publisher.DeviceUpdated(device, dcAlarmCode);
  device->NoAnswer = true;
  device->Connected = false;
  for (int i = 0; i < 3; ++i) publisher.DeviceUpdated(device, dcNoAnswer);  // said once
  // Pass sets Connected and clears NoAnswer, which is the change reported here; the alarm word is
  // still 2.
  Pass(2);                                                                  // answers again
  device->Sample.AlarmWord = 0;
  publisher.DeviceUpdated(device, dcAlarmCode);
  publisher.Stop();
  ASSERT_TRUE(watcher.WaitFor([&] { return watcher.Count("test/s1/status", "offline") == 1; }));
  const auto messages = watcher.On("test/s1/device/5/alarm");
  // Must stop the test on a different count, because the loop below uses the message index for
  // expected, which has four entries.
  ASSERT_EQ(messages.size(), 4u);
  struct Expected {
    bool connected;
    int alarm;
    const char* raised;
    const char* cleared;
  };
  // In the second and third rows only the answering changed, so the word stays 2 and nothing is
  // raised or cleared. A nullptr stands for an empty array.
  const Expected expected[] = {{true, 2, "Alarm silnika (termika)", nullptr},
                               {false, 2, nullptr, nullptr},
                               {true, 2, nullptr, nullptr},
                               {true, 0, nullptr, "Alarm silnika (termika)"}};
  for (size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(i);
    const QJsonObject o = messages[i].Json();
    EXPECT_EQ(o["connected"].toBool(), expected[i].connected);
    EXPECT_EQ(o["alarm"].toInt(), expected[i].alarm);
    EXPECT_EQ(o["raised"].toArray(), expected[i].raised
                                         ? QJsonArray{QString::fromUtf8(expected[i].raised)}
                                         : QJsonArray());
    EXPECT_EQ(o["cleared"].toArray(), expected[i].cleared
                                          ? QJsonArray{QString::fromUtf8(expected[i].cleared)}
                                          : QJsonArray());
  }
}

}  // namespace
}  // namespace scopera
