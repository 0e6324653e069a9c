// The rules that turn what the station sees into events for the recipients: kinds and groups,
// a silence or an outage longer than the set time, and the fold of a device that keeps changing.
// The clock is the test's: milliseconds it counts itself.

#include "notify/notify_rules.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace scopera {
namespace {

constexpr qint64 kMin = 60 * 1000;

TNotifyRecipient Recipient(int id, int events = ecAll, QStringList groups = {}) {
  TNotifyRecipient r;
  r.Id = id;
  r.Name = QString("R%1").arg(id);
  r.Address = "jan@firma.pl";
  r.Events = events;
  r.Groups = std::move(groups);
  return r;
}

class Rules : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.SilentMs = 5 * kMin;
    settings.BurstMs = 30 * 1000;
    settings.FoldMs = 10 * kMin;
    settings.Recipients = {Recipient(1)};
    rules.SetSettings(settings);
  }

  QDateTime At(qint64 ms) const { return start.addMSecs(ms); }

  std::vector<TDelivery> Report(int address, bool answering, uint32_t alarm, qint64 ms,
                                const QString& group = "Hala") {
    TDeviceReport r;
    r.Address = address;
    r.Name = QString("Centrala %1").arg(address);
    r.Group = group;
    r.Answering = answering;
    r.AlarmWord = alarm;
    r.Time = At(ms);
    return rules.Device(r, ms);
  }

  std::vector<TDelivery> Tick(qint64 ms) { return rules.Tick(ms, At(ms)); }

  // Runs Tick at every moment the rules ask for, up to `ms`, and gathers what they give.
  std::vector<TDelivery> RunTo(qint64 ms) {
    std::vector<TDelivery> all;
    for (qint64 due = rules.NextDue(); due >= 0 && due <= ms; due = rules.NextDue()) {
      const std::vector<TDelivery> d = Tick(due);
      all.insert(all.end(), d.begin(), d.end());
      if (rules.NextDue() == due) break;  // nothing moved: it would loop
    }
    return all;
  }

  TNotifySettings settings;
  TNotifyRules rules;
  const QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(2, 0, 0), Qt::OffsetFromUTC, 3600);
};

TEST_F(Rules, AnAlarmGoesToTheRecipientsWhoseKindsAndGroupsCoverIt) {  // #28
  settings.Recipients = {
      Recipient(1),                                  // everything
      Recipient(2, ecAlarm, {"Hala"}),               // the hall and below
      Recipient(3, ecAlarm, {"Hala/Piętro 1"}),      // exactly the device's group
      Recipient(4, ecAlarm, {"Hala/Piętro 2"}),      // a sibling group
      Recipient(5, ecAlarm, {"Hal"}),                // a name's beginning is no group
      Recipient(6, ecAlarm, {"Biurowiec", "Hala"}),  // one of several
      Recipient(7, ecCleared | ecSilent | ecLink),   // not alarms
  };
  rules.SetSettings(settings);
  const std::vector<TDelivery> d = Report(3, true, 0x201, 1000, "Hala/Piętro 1");
  std::vector<int> ids;
  for (const TDelivery& x : d) ids.push_back(x.RecipientId);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 6}));
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d[0].Event.Kind, TNotifyKind::Alarm);
  EXPECT_EQ(d[0].Event.AlarmWord, 0x201u);
  EXPECT_EQ(d[0].Event.Previous, 0u);
  EXPECT_EQ(d[0].Event.Device, "Centrala 3");
  EXPECT_EQ(d[0].Event.Group, QString::fromUtf8("Hala/Piętro 1"));
  EXPECT_EQ(d[0].Event.Time, At(1000));
}

TEST_F(Rules, AlarmWordChangesMakeAlarmAndClearEvents) {  // #28
  struct Step {
    bool answering;
    uint32_t word;
    std::optional<TNotifyKind> kind;
    uint32_t previous;
  } steps[] = {
      {true, 0, std::nullopt, 0},                   // the first answer, no alarm: nothing
      {true, 0x1, TNotifyKind::Alarm, 0},           // raised
      {true, 0x1, std::nullopt, 0},                 // the same word again: nothing
      {false, 0x1, std::nullopt, 0},                // unanswered: the old word says nothing
      {true, 0x3, TNotifyKind::Alarm, 0x1},         // a second alarm
      {true, 0x2, TNotifyKind::Alarm, 0x3},         // one of them gone, one stays
      {true, 0x0, TNotifyKind::AlarmCleared, 0x2},  // all gone
  };
  settings.FoldMs = 0;  // every change on its own here
  rules.SetSettings(settings);
  qint64 ms = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(ms);
    ms += 1000;
    const std::vector<TDelivery> d = Report(1, s.answering, s.word, ms);
    if (!s.kind) {
      EXPECT_TRUE(d.empty());
      continue;
    }
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].Event.Kind, *s.kind);
    EXPECT_EQ(d[0].Event.AlarmWord, s.word);
    EXPECT_EQ(d[0].Event.Previous, s.previous);
  }
}

TEST_F(Rules, ADeviceSilentForAShorterSpellSendsNothing) {  // #28
  EXPECT_TRUE(Report(1, true, 0, 0).empty());
  EXPECT_TRUE(Report(1, false, 0, 10 * 1000).empty());
  EXPECT_TRUE(Report(1, false, 0, 20 * 1000).empty());
  EXPECT_TRUE(RunTo(10 * 1000 + 5 * kMin - 1).empty());
  EXPECT_TRUE(Report(1, true, 0, 10 * 1000 + 5 * kMin - 1).empty());  // back just in time
  EXPECT_TRUE(RunTo(60 * kMin).empty());
  EXPECT_EQ(rules.NextDue(), -1);
}

TEST_F(Rules, ASilenceLongerThanTheSetTimeIsReportedOnceAndItsReturnToo) {  // #28
  Report(1, true, 0, 0);
  Report(1, false, 0, 10 * 1000);  // the silence begins with the first unanswered poll
  Report(1, false, 0, 40 * 1000);
  EXPECT_EQ(rules.NextDue(), 10 * 1000 + 5 * kMin);
  const std::vector<TDelivery> silent = RunTo(10 * kMin);
  ASSERT_EQ(silent.size(), 1u);
  EXPECT_EQ(silent[0].Event.Kind, TNotifyKind::DeviceSilent);
  EXPECT_EQ(silent[0].Event.Since, At(10 * 1000));
  EXPECT_EQ(silent[0].Event.Time, At(10 * 1000 + 5 * kMin));
  EXPECT_TRUE(Report(1, false, 0, 11 * kMin).empty());
  EXPECT_TRUE(RunTo(12 * kMin).empty());
  // Back after the fold time: it goes out at once, saying since when it was silent.
  const std::vector<TDelivery> back = Report(1, true, 0, 20 * kMin);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Event.Kind, TNotifyKind::DeviceBack);
  EXPECT_EQ(back[0].Event.Since, At(10 * 1000));
}

TEST_F(Rules, TheLinkDownLongerThanTheSetTimeIsReportedAndDevicesAreNotBlamedForIt) {  // #28
  Report(1, true, 0, 0);
  Report(2, true, 0, 0);
  Report(2, false, 0, 30 * 1000);  // silent just before the link goes
  EXPECT_TRUE(rules.Link(false, "COM1", At(60 * 1000), 60 * 1000).empty());
  EXPECT_TRUE(rules.Link(false, "COM1", At(90 * 1000), 90 * 1000).empty());  // still down
  const std::vector<TDelivery> down = RunTo(60 * 1000 + 5 * kMin);
  ASSERT_EQ(down.size(), 1u) << "the device's own silence is not reported while the link is down";
  EXPECT_EQ(down[0].Event.Kind, TNotifyKind::LinkDown);
  EXPECT_EQ(down[0].Event.Since, At(60 * 1000));
  EXPECT_EQ(down[0].Event.Detail, "COM1");
  const std::vector<TDelivery> up = rules.Link(true, QString(), At(20 * kMin), 20 * kMin);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].Event.Kind, TNotifyKind::LinkUp);
  EXPECT_EQ(up[0].Event.Since, At(60 * 1000));
  EXPECT_EQ(up[0].Event.Detail, "COM1");
  // With the link back the device answers within the set time: nothing about it.
  Report(2, true, 0, 22 * kMin);
  EXPECT_TRUE(RunTo(60 * kMin).empty());
  // A short outage says nothing.
  EXPECT_TRUE(rules.Link(false, QString(), At(61 * kMin), 61 * kMin).empty());
  EXPECT_TRUE(rules.Link(true, QString(), At(62 * kMin), 62 * kMin).empty());
  EXPECT_TRUE(RunTo(120 * kMin).empty());
}

TEST_F(Rules, ADeviceGoingInAndOutOfAlarmIsSentOncePerFoldTimeWithTheCountOfItsChanges) {  // #28
  const std::vector<TDelivery> first = Report(1, true, 0x1, 0);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].Event.Changes, 0);
  // Nine changes in the next minutes: held back.
  for (int i = 1; i <= 9; ++i)
    EXPECT_TRUE(Report(1, true, i % 2 ? 0 : 0x1, i * 30 * 1000).empty()) << i;
  // The window is the fold time and a burst: no message less than the fold time apart.
  EXPECT_EQ(rules.NextDue(), 10 * kMin + 30 * 1000);
  EXPECT_TRUE(RunTo(10 * kMin + 30 * 1000 - 1).empty());
  const std::vector<TDelivery> summary = RunTo(10 * kMin + 30 * 1000);
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0].Event.Changes, 9);
  EXPECT_EQ(summary[0].Event.Kind, TNotifyKind::AlarmCleared);  // the ninth change: cleared
  EXPECT_EQ(summary[0].Event.Time, At(9 * 30 * 1000));
  // Quiet afterwards: nothing more.
  EXPECT_TRUE(RunTo(60 * kMin).empty());
  EXPECT_EQ(rules.NextDue(), -1);
}

TEST_F(Rules, AnAlarmNotYetSentInTheFoldWindowGoesOutAtOnce) {  // #28
  ASSERT_EQ(Report(1, true, 0x1, 0).size(), 1u);
  EXPECT_TRUE(Report(1, true, 0x0, 60 * 1000).empty());
  EXPECT_TRUE(Report(1, true, 0x1, 120 * 1000).empty());  // the same alarm again: flapping
  const std::vector<TDelivery> fire = Report(1, true, 0x11, 180 * 1000);  // a fire alarm: news
  ASSERT_EQ(fire.size(), 1u);
  EXPECT_EQ(fire[0].Event.AlarmWord, 0x11u);
  EXPECT_EQ(fire[0].Event.Changes, 3);  // the two held back and this one
  EXPECT_TRUE(RunTo(60 * kMin).empty()) << "nothing was held back after the fire alarm";
}

TEST_F(Rules, TheFoldIsPerRecipientAndPerDevice) {  // #28
  settings.Recipients = {Recipient(1), Recipient(2, ecAlarm)};
  rules.SetSettings(settings);
  ASSERT_EQ(Report(1, true, 0x1, 0).size(), 2u);
  ASSERT_EQ(Report(2, true, 0x1, 1000).size(), 2u) << "another device is not held back";
  // Device 1 clears: recipient 2 does not get clears at all, recipient 1 has it held back.
  EXPECT_TRUE(Report(1, true, 0x0, 2000).empty());
  const std::vector<TDelivery> later = RunTo(11 * kMin);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].RecipientId, 1);
  EXPECT_EQ(later[0].Event.Kind, TNotifyKind::AlarmCleared);
  EXPECT_EQ(later[0].Event.Changes, 1);
}

TEST_F(Rules, StationEventsGoToWhoeverWantsThemWhateverTheirGroups) {  // #28
  settings.Recipients = {Recipient(1, ecStation, {"Biurowiec"}), Recipient(2, ecAlarm),
                         Recipient(3, ecAll, {"Hala"})};
  rules.SetSettings(settings);
  const std::vector<TDelivery> d = rules.Station(TNotifyKind::StationStop, "SIGTERM", At(0), 0);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].RecipientId, 1);
  EXPECT_EQ(d[1].RecipientId, 3);
  EXPECT_EQ(d[0].Event.Detail, "SIGTERM");
}

TEST_F(Rules, AfterARestartOnlyAChangedAlarmWordIsReported) {  // #28
  rules.Seed({{1, 0x1}, {2, 0x1}, {3, 0x0}});
  EXPECT_EQ(rules.KnownAlarm(1), 0x1u);
  EXPECT_FALSE(rules.KnownAlarm(4).has_value());
  EXPECT_TRUE(Report(1, true, 0x1, 1000).empty()) << "still the alarm already reported";
  const std::vector<TDelivery> cleared = Report(2, true, 0x0, 1000);
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(cleared[0].Event.Kind, TNotifyKind::AlarmCleared);
  EXPECT_EQ(cleared[0].Event.Previous, 0x1u);
  ASSERT_EQ(Report(3, true, 0x4, 1000).size(), 1u);
  ASSERT_EQ(Report(4, true, 0x4, 1000).size(), 1u) << "a device the station did not know";
  EXPECT_EQ(rules.KnownAlarm(2), 0x0u);
}

// The first reports of a pass come before its alarm word is read: the word they carry is the
// one the device was created with, and says nothing.
TEST_F(Rules, AReportBeforeTheAlarmWordWasReadChangesNothing) {  // #28
  rules.Seed({{1, 0x1}});
  TDeviceReport r;
  r.Address = 1;
  r.Name = "Centrala 1";
  r.Answering = true;
  r.AlarmRead = false;
  r.AlarmWord = 0;
  r.Time = At(1000);
  EXPECT_TRUE(rules.Device(r, 1000).empty());
  EXPECT_EQ(rules.KnownAlarm(1), 0x1u);
  r.AlarmRead = true;
  r.AlarmWord = 0x1;
  EXPECT_TRUE(rules.Device(r, 2000).empty());
}

TEST_F(Rules, ADeviceRemovedFromTheTreeIsNotReportedSilent) {  // #28
  Report(1, true, 0, 0);
  Report(1, false, 0, 1000);
  rules.KeepOnly([](int address) { return address != 1; });
  EXPECT_EQ(rules.NextDue(), -1);
  EXPECT_TRUE(RunTo(60 * kMin).empty());
}

}  // namespace
}  // namespace scopera
