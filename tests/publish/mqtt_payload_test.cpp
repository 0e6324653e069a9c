/*
 * Checks the JSON and the topics built for MQTT from a device and one sample record. The fixture
 * fills a record with known numbers, and the tests follow the same numbers through the raw
 * integers, the operator's texts and the complete device message. Alarm messages are checked by
 * comparing an earlier alarm word with the device's present one. Locale and time zone are fixed
 * for each fixture test, since decimal commas and time offsets are part of the expected text.
 */
#include "publish/mqtt_payload.h"

#include <gtest/gtest.h>
#include <time.h>

#include <QJsonArray>

#include "devices/device.h"
#include "support/temp_home.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::LocaleGuard;
using testing::Polish;

// The local time zone of the test, put back afterwards.
class ZoneGuard {
 public:
  // The old value is read in the initializers, before qputenv replaces it. tzset makes the C
  // library take up the new zone; the destructor needs it again for the same reason.
  explicit ZoneGuard(const char* zone)
      : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ZoneGuard() {
    // qgetenv returns an empty array both for an unset variable and for an empty one, so had_
    // decides whether to restore or remove it.
    if (had_)
      qputenv("TZ", old_);
    else
      qunsetenv("TZ");
    tzset();
  }

 private:
  bool had_;
  QByteArray old_;
};

QJsonArray Ints(std::initializer_list<int> values) {
  QJsonArray array;
  for (int v : values) array.append(v);
  return array;
}

QJsonArray Texts(std::initializer_list<const char*> values) {
  QJsonArray array;
  for (const char* v : values) array.append(QString::fromUtf8(v));
  return array;
}

class Payload : public ::testing::Test {
 protected:
  void SetUp() override {
    // B1, B2; X1; E1-E3; Y1; Q1, Q2; D1; no P.
    device.SetRegisterCounts(2, 1, 3, 1, 2, 1, 0);
    device.IdVersion = 31;
    device.SetModel(23);
    device.RegInfo(kSlotB)->SetUser("Nawiew");
    TSampleRecord& s = record;
    // The top byte carries the state code, here 5. As one integer the word is 5 * 16777216 + 1 =
    // 83886081, which the raw test expects.
    s.StatusWord = (5u << 24) | 0x1;  // switched on, primary heating
    // Bits 9 and 0, that is 512 + 1 = 513 in the messages, and two alarm texts.
    s.AlarmWord = 0x201;
    // Registers hold tenths: 215 is read as 21.5 and X1's -5 as -0.5.
    s.B[0] = 215;
    s.B[1] = 706;  // beyond the sensor's range
    s.X[0] = -5;
    s.Y[0] = 1000;
    // The lowest bit is the first input: E1 on, E2 off, E3 on.
    s.InBits = 0b101;
    // The Q outputs take the lowest bits and D follows them, so with two Q outputs D1 is bit 2.
    s.OutBits = 0b110;  // Q1 off, Q2 on, D1 on
    s.SV[kSV1] = 215;
    s.SV[kHUM] = kNoSetValue;
    s.SV[kSV2] = 200;
    s.SV[kGEAR] = 3;  // kept one above the controller's 2
    s.SV[kMODE] = 1;
    device.Connected = true;
  }

  testing::TempHome home;
  // The guards stand before the device so that locale and zone are set before it is built and
  // restored after it is gone.
  LocaleGuard locale{Polish()};
  ZoneGuard zone{"Europe/Warsaw"};
  TKVRDevice device{4, nullptr};
  TSampleRecord record;
};

TEST_F(Payload, RawHoldsTheRecordsFieldsAsIntegers) {  // #19
  const QJsonObject raw = RawJson(device, record);
  // Raw keeps 706 although the sensor cannot measure it; only the values object turns it into null
  // with a text.
  EXPECT_EQ(raw["B"].toArray(), Ints({215, 706}));
  EXPECT_EQ(raw["X"].toArray(), Ints({-5}));
  EXPECT_EQ(raw["P"].toArray(), QJsonArray());
  EXPECT_EQ(raw["Y"].toArray(), Ints({1000}));
  EXPECT_EQ(raw["E"].toArray(), Ints({1, 0, 1}));
  EXPECT_EQ(raw["Q"].toArray(), Ints({0, 1}));
  EXPECT_EQ(raw["D"].toArray(), Ints({1}));
  // HUM stays in its place as -32768, so the positions of the later set values do not shift. MODE
  // is not in this array.
  EXPECT_EQ(raw["SV"].toArray(), Ints({215, -32768, 200, 3}));
  EXPECT_EQ(raw["status"].toInteger(), 83886081);
  EXPECT_EQ(raw["outBits"].toInteger(), 6);
  EXPECT_EQ(raw["inBits"].toInteger(), 5);
}

TEST_F(Payload, ValuesAreWhatTheOperatorReads) {  // #19
  const QJsonObject values = ValuesJson(device, record);
  struct Case {
    const char* name;
    QJsonValue value;
    const char* unit;  // nullptr: no unit
    const char* text;
  };
  const Case cases[] = {
      {"B1", 21.5, "°C", "21,5°C"},     {"B2", QJsonValue::Null, "°C", "WYSOKI"},
      {"X1", -0.5, "%", "-0,5%"},       {"Y1", 100.0, "%", "100,0%"},
      {"E1", true, nullptr, "Wł."},     {"E2", false, nullptr, "Wył."},
      {"E3", true, nullptr, "Wł."},     {"Q1", false, nullptr, "Wył."},
      {"Q2", true, nullptr, "Wł."},     {"D1", true, nullptr, "Wł."},
      {"SV1", 21.5, "°C", "21,5°C"},    {"SV2", 20.0, "°C", "20,0°C"},
      {"GEAR", 3, nullptr, "III bieg"}, {"MODE", 1, nullptr, "Auto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stops at a missing key, which would otherwise be compared as an empty object.
    ASSERT_TRUE(values.contains(c.name));
    const QJsonObject v = values[c.name].toObject();
    EXPECT_EQ(v["value"], c.value);
    EXPECT_EQ(v["text"].toString(), QString::fromUtf8(c.text));
    if (c.unit)
      EXPECT_EQ(v["unit"].toString(), QString::fromUtf8(c.unit));
    else
      EXPECT_FALSE(v.contains("unit"));
  }
  EXPECT_EQ(values["B1"].toObject()["label"].toString(), "Nawiew");
  EXPECT_FALSE(values.contains("HUM")) << "a set value the controller lacks is left out";
  EXPECT_FALSE(values.contains("P1"));
  EXPECT_FALSE(values.contains("B3"));
  // Together with the loop this rules out extra entries: every key must be one of the cases.
  EXPECT_EQ(values.size(), int(std::size(cases)));
}

TEST_F(Payload, DeviceJsonNamesStateAndAlarms) {  // #19
  const TDateTime winter = ToTDateTime(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53, 589)));
  const QJsonObject o = DeviceJson(device, record, "Centrala 1", "hala", winter);
  EXPECT_EQ(o["address"].toInt(), 4);
  EXPECT_EQ(o["name"].toString(), "Centrala 1");
  EXPECT_EQ(o["station"].toString(), "hala");
  EXPECT_EQ(o["model"].toInt(), 23);
  EXPECT_EQ(o["version"].toInt(), 31);
  EXPECT_TRUE(o["connected"].toBool());
  EXPECT_TRUE(o["on"].toBool());
  EXPECT_EQ(o["state"].toString(), QString::fromUtf8("Układ włączony"));
  // The middle of March is still winter time in Warsaw, hence +01:00, and the milliseconds are
  // kept.
  EXPECT_EQ(o["time"].toString(), "2026-03-14T09:26:53.589+01:00");
  EXPECT_EQ(o["alarm"].toInt(), 513);
  EXPECT_EQ(o["alarms"].toArray(),
            Texts({"Alarm przeciwzamarzaniowy nagrzewnic", "Zabrudzenie filtrów"}));
  EXPECT_TRUE(o["raw"].isObject());
  EXPECT_TRUE(o["values"].isObject());

  record.StatusWord = 2u << 24;
  const QJsonObject off = DeviceJson(device, record, "Centrala 1", "hala", winter);
  EXPECT_FALSE(off["on"].toBool());
  EXPECT_EQ(off["state"].toString(), QString::fromUtf8("Układ wyłączony przez zegar"));
}

TEST_F(Payload, TimeCarriesTheOffsetOfItsSeason) {  // #19
  // July gives +02:00, and 5 ms must be padded to .005 to stay a valid fraction.
  const TDateTime summer = ToTDateTime(QDateTime(QDate(2026, 7, 1), QTime(12, 0, 0, 5)));
  EXPECT_EQ(IsoTime(summer), "2026-07-01T12:00:00.005+02:00");
}

TEST_F(Payload, AlarmJsonTellsWhatWasRaisedAndCleared) {  // #19
  device.Sample.AlarmWord = 0x201;
  const TDateTime t = ToTDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
  // The second argument is the earlier alarm word; the present one comes from device.Sample. From
  // 0x3 to 0x201, bit 9 is new and so raised, bit 1 is gone and so cleared, and bit 0 is in both
  // words and appears only in alarms.
  const QJsonObject o = AlarmJson(device, 0x3, "Centrala 1", "hala", t);
  EXPECT_EQ(o["alarm"].toInt(), 513);
  EXPECT_EQ(o["alarms"].toArray(),
            Texts({"Alarm przeciwzamarzaniowy nagrzewnic", "Zabrudzenie filtrów"}));
  EXPECT_EQ(o["raised"].toArray(), Texts({"Zabrudzenie filtrów"}));
  EXPECT_EQ(o["cleared"].toArray(), Texts({"Alarm silnika (termika)"}));
  EXPECT_TRUE(o["connected"].toBool());
  EXPECT_EQ(o["time"].toString(), "2026-01-02T03:04:05.000+01:00");

  // Connected is still true from SetUp, so NoAnswer alone is enough to report the device as not
  // connected.
  device.NoAnswer = true;
  EXPECT_FALSE(AlarmJson(device, 0x201, "Centrala 1", "hala", t)["connected"].toBool());
}

TEST(MqttTopics, UnderPrefixAndStation) {  // #19
  EXPECT_EQ(StatusTopic("scopera/hala-3"), "scopera/hala-3/status");
  EXPECT_EQ(DeviceTopic("scopera/hala-3", 12, "state"), "scopera/hala-3/device/12/state");
}

}  // namespace
}  // namespace scopera
