// The queue file of the notifications: bursts, the order of a recipient's messages, the growing
// pause, the day after which a message is given up, and a file that survives a restart, a crash
// or damage.

#include "notify/notify_queue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "platform/durable_file.h"
#include "support/temp_home.h"

namespace scopera {
namespace {

// Drives a queue of messages against a file in a temporary folder, with the clock passed in as
// plain milliseconds, so no test waits. Add puts an event into the recipient's open burst or opens
// a new one; once it closes, Due gives the ids that may be sent, and Sent or Failed settles each
// try. Save and Load carry the entries to a second queue on the same path, which stands in for a
// restart. The times in the checks are offsets from kT0 worked out from the three limits below.
constexpr qint64 kT0 = 1773450000000;  // 2026-03-14, in milliseconds since 1970
constexpr int kBurst = 30000;
constexpr int kBurstMax = 10 * 60 * 1000;
constexpr int kMaxPause = 15 * 60 * 1000;

// The address is the mark by which the tests tell events apart later; the Polish letters in the
// device name show whether text survives the file.
TNotifyEvent Event(int address, qint64 ms) {
  TNotifyEvent e;
  e.Kind = TNotifyKind::Alarm;
  e.Time = QDateTime::fromMSecsSinceEpoch(ms);
  e.Address = address;
  e.Device = QString::fromUtf8("Centrala %1 żółta").arg(address);
  e.AlarmWord = 1;
  return e;
}

class Queue : public ::testing::Test {
 protected:
  void SetUp() override { queue.SetTimes(kBurst, kBurstMax, kMaxPause); }
  QString Path() const { return home.Path("notify.queue"); }

  testing::TempHome home;
  // Declared after home because its path comes from there: members are built in this order and
  // destroyed in reverse.
  TNotifyQueue queue{home.Path("notify.queue")};
};

TEST_F(Queue, EventsWithinABurstMakeOneMessagePerRecipient) {  // #28
  queue.Add(1, "R1", Event(1, kT0), kT0);
  queue.Add(2, "R2", Event(1, kT0), kT0);
  queue.Add(1, "R1", Event(2, kT0 + 10000), kT0 + 10000);
  queue.Add(1, "R1", Event(3, kT0 + 29999), kT0 + 29999);
  ASSERT_EQ(queue.Size(), 2);
  EXPECT_EQ(queue.Entries()[0].Events.size(), 3u);
  EXPECT_TRUE(queue.Due(kT0 + 29999).empty()) << "the burst is still open";
  // Alarms do not move the close: the later ones at 10 s and 29.999 s still leave it at 30 s after
  // the first.
  EXPECT_EQ(queue.NextDue(kT0 + 1000), kT0 + kBurst);
  // The close itself already counts as closed: nothing is due at 29999 ms, both messages are at
  // 30000 ms.
  EXPECT_EQ(queue.Due(kT0 + kBurst).size(), 2u);
  // After its close a new event opens a new burst.
  queue.Add(1, "R1", Event(4, kT0 + kBurst), kT0 + kBurst);
  // The closed message is still unsent, yet the event does not join it: R1 now has two entries and
  // R2 one.
  EXPECT_EQ(queue.Size(), 3);
}

TNotifyEvent Silence(int address, qint64 ms) {
  TNotifyEvent e = Event(address, ms);
  e.Kind = TNotifyKind::DeviceSilent;
  return e;
}

TEST_F(Queue, SilencesFoundOneAfterAnotherStayInOneBurstUntilItIsQuiet) {  // #28
  // Forty devices found silent 11 s apart, as a slow poll finds them after a power dip: one
  // message, 30 s after the last of them.
  for (int a = 1; a <= 40; ++a) queue.Add(1, "R1", Silence(a, kT0), kT0 + (a - 1) * 11000);
  // The last silence comes at 39 * 11 = 429 s, so the close is at 459 s, still under the limit of
  // 600 s.
  ASSERT_EQ(queue.Size(), 1);
  EXPECT_EQ(queue.Entries()[0].Events.size(), 40u);
  EXPECT_TRUE(queue.Due(kT0 + 39 * 11000 + kBurst - 1).empty());
  EXPECT_EQ(queue.Due(kT0 + 39 * 11000 + kBurst).size(), 1u);
}

TEST_F(Queue, ABurstThatNeverCalmsDownStillGoesAfterTenMinutes) {  // #28
  for (qint64 t = 0; t < 15 * 60 * 1000; t += 20000) queue.Add(1, "R1", Silence(1, kT0), kT0 + t);
  // The silence at 580 s would put the close at 610 s, but the limit holds it at 600 s; the one at
  // 600 s finds the burst closed and opens the second.
  ASSERT_EQ(queue.Size(), 2);
  EXPECT_EQ(queue.Entries()[0].Events.size(), 30u);  // 0 s ... 580 s
  EXPECT_EQ(queue.Entries()[0].CloseMs, kT0 + kBurstMax);
  EXPECT_EQ(queue.Entries()[1].OpenedMs, kT0 + kBurstMax);
}

TEST_F(Queue, AnAlarmDoesNotWaitForTheSilencesToCalmDown) {  // #28
  // The silence at 20 s puts the close at 50 s.
  for (qint64 t : {0, 10000, 20000}) queue.Add(1, "R1", Silence(1, kT0), kT0 + t);
  queue.Add(1, "R1", Event(3, kT0), kT0 + 25000);  // an alarm joins the burst closing at 50 s
  // Silences keep coming; without the alarm each would put the close 30 s later.
  for (qint64 t = 30000; t < 50000; t += 5000) queue.Add(1, "R1", Silence(4, kT0), kT0 + t);
  ASSERT_EQ(queue.Size(), 1);
  EXPECT_EQ(queue.Entries()[0].CloseMs, kT0 + 50000);
  // An alarm first: silences after it do not hold it back.
  queue.Add(2, "R2", Event(1, kT0), kT0);
  queue.Add(2, "R2", Silence(2, kT0), kT0 + 20000);
  // The silence at 20 s would have moved the close to 50 s; the alarm already in the burst keeps
  // it at 30 s.
  EXPECT_EQ(queue.Entries()[1].CloseMs, kT0 + kBurst);
  // An alarm that joins a burst long extended goes a burst time after it came.
  for (qint64 t = 0; t <= 200000; t += 20000) queue.Add(3, "R3", Silence(1, kT0), kT0 + t);
  // The silence at 200 s set the close to 230 s. The alarm at 210 s neither moves it to 240 s nor
  // lets the silence at 220 s move it to 250 s.
  queue.Add(3, "R3", Event(9, kT0), kT0 + 210000);
  queue.Add(3, "R3", Silence(2, kT0), kT0 + 220000);
  EXPECT_EQ(queue.Entries()[2].CloseMs, kT0 + 230000) << "the silence before it set the close";
  EXPECT_LE(queue.Entries()[2].CloseMs, kT0 + 210000 + kBurst);
}

TEST_F(Queue, ARecipientsMessagesGoInOrderAndTheFailedOneWaitsAGrowingPause) {  // #28
  queue.Add(1, "R1", Event(1, kT0), kT0);
  queue.Add(1, "R1", Event(2, kT0 + kBurst), kT0 + kBurst);
  // At 60 s both bursts are closed, so only the order within the recipient keeps the second
  // message back.
  qint64 now = kT0 + 2 * kBurst;
  std::vector<QString> due = queue.Due(now);
  ASSERT_EQ(due.size(), 1u) << "only the oldest of a recipient is tried";
  const QString first = due[0];
  EXPECT_EQ(queue.Find(first)->Events[0].Address, 1);
  // 30 s, then doubling to 15 min at most.
  const qint64 pauses[] = {30000, 60000, 120000, 240000, 480000, 900000, 900000};
  for (qint64 pause : pauses) {
    SCOPED_TRACE(pause);
    // The last argument is the first pause; each further failure doubles it. The sixth would be
    // 960 s and is cut to 900 s.
    queue.Failed(first, now, 30000);
    EXPECT_TRUE(queue.Due(now + pause - 1).empty()) << "the second waits behind the first";
    EXPECT_EQ(queue.NextDue(now), now + pause);
    now += pause;
    ASSERT_EQ(queue.Due(now), std::vector<QString>{first});
  }
  queue.Sent(first);
  due = queue.Due(now);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(queue.Find(due[0])->Events[0].Address, 2) << "the next one goes at once";
}

TEST_F(Queue, AMessageNotSentInADayIsGivenUp) {  // #28
  const qint64 day = 24LL * 3600 * 1000;
  queue.Add(1, "R1", Event(1, kT0), kT0);
  queue.Add(2, "R2", Event(1, kT0 + 3600000), kT0 + 3600000);
  // An age of exactly one day is still kept; one millisecond more gives the message up.
  EXPECT_TRUE(queue.Expired(kT0 + day, day).empty());
  // What is given up leaves the queue and comes back by value, so the caller can still tell whose
  // message it was.
  const std::vector<TQueueEntry> gone = queue.Expired(kT0 + day + 1, day);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].Recipient, "R1");
  EXPECT_EQ(queue.Size(), 1);
}

TEST_F(Queue, ATimeFarAheadAfterTheClockWasSetBackCountsAsNow) {  // #28
  queue.Add(1, "R1", Event(1, kT0), kT0);
  const QString id = queue.Due(kT0 + kBurst).at(0);
  // The next try is now set for kT0 + 60 s. Seen from an hour before kT0 that is 3660 s ahead,
  // more than the longest pause of 900 s could explain.
  queue.Failed(id, kT0 + kBurst, 30000);
  // The clock goes back an hour: a pause of 30 s must not become an hour and 30 s.
  EXPECT_EQ(queue.Due(kT0 - 3600000), std::vector<QString>{id});
}

TEST_F(Queue, WhatTheFileHeldIsThereAfterARestartWithItsIdsAndAttempts) {  // #28
  // The mark goes into the file with the next Save. A station that dies never saves it as false,
  // and that is how the next start knows.
  queue.SetRunning(true);
  queue.Add(1, "R1", Event(1, kT0), kT0);
  queue.Add(2, "R2", Event(2, kT0), kT0);
  queue.Add(1, "R1", Event(3, kT0 + 1000), kT0 + 1000);
  const QString id = queue.Due(kT0 + kBurst).at(0);
  queue.Failed(id, kT0 + kBurst, 30000);
  ASSERT_TRUE(queue.Save());

  TNotifyQueue again(Path());
  QString note;
  ASSERT_TRUE(again.Load(&note));
  EXPECT_TRUE(note.isEmpty()) << note.toStdString();
  EXPECT_TRUE(again.UncleanEnd()) << "the file says the station was running";
  ASSERT_EQ(again.Size(), 2);
  // Looked up by the id the first queue gave: ids are stored, not made anew on loading.
  const TQueueEntry* e = again.Find(id);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Attempts, 1);
  EXPECT_EQ(e->NextMs, kT0 + kBurst + 30000);
  ASSERT_EQ(e->Events.size(), 2u);
  EXPECT_EQ(e->Events[0], queue.Find(id)->Events[0]);
  EXPECT_EQ(e->Events[1].Device, QString::fromUtf8("Centrala 3 żółta"));

  again.SetRunning(false);
  ASSERT_TRUE(again.Save());
  TNotifyQueue third(Path());
  ASSERT_TRUE(third.Load(&note));
  EXPECT_FALSE(third.UncleanEnd()) << "a clean stop";
}

TEST_F(Queue, EverySaveReachesTheDiskBeforeItReplacesTheFile) {  // #28
  static int syncs = 0;
  // A static keeps its value when the test is repeated in one process, so it is set back here.
  syncs = 0;
  // The replacement outlives this test unless it is put back below. Until then only EXPECT is
  // used, since a failed ASSERT would leave the test too early.
  const TSyncFunction previous = SetSyncFunction([](int) {
    ++syncs;
    return 0;
  });
  queue.Add(1, "R1", Event(1, kT0), kT0);
  EXPECT_TRUE(queue.Save());
  EXPECT_EQ(syncs, 2) << "the file, then its folder";
  // A disk that refuses: the old file stays whole and the save says it failed.
  SetSyncFunction([](int) {
    errno = EIO;
    return -1;
  });
  queue.Add(2, "R2", Event(1, kT0), kT0);
  EXPECT_FALSE(queue.Save());
  SetSyncFunction(previous);
  TNotifyQueue again(Path());
  ASSERT_TRUE(again.Load(nullptr));
  // Only R1's message from the first save is there; R2's was in memory when the disk refused.
  EXPECT_EQ(again.Size(), 1);
  EXPECT_FALSE(QFile::exists(Path() + ".new"));
}

TEST_F(Queue, ADamagedFileIsPutAsideAndTheQueueStartsEmpty) {  // #28
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"not JSON", "\x01\x02garbage{{{"},
      {"cut short", R"({"format":"scopera-notify-queue","entries":[{"id":"a)"},
      {"another format", R"({"format":"something-else","entries":[]})"},
      {"an array", "[1,2,3]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the copy put aside by the case before could satisfy the check below.
    QFile::remove(Path() + ".damaged");
    home.WriteFile("notify.queue", c.bytes);
    TNotifyQueue q(Path());
    QString note;
    // Damage is not a failed load: the bytes are put aside, the queue is usable and may save
    // again. False is for a file that cannot be read at all.
    EXPECT_TRUE(q.Load(&note));
    EXPECT_EQ(q.Size(), 0);
    EXPECT_TRUE(note.contains("Uszkodzony")) << note.toStdString();
    EXPECT_EQ(home.ReadFile("notify.queue.damaged"), c.bytes) << "kept for whoever looks at it";
    q.Add(1, "R1", Event(1, kT0), kT0);
    EXPECT_TRUE(q.Save());
  }
}

TEST_F(Queue, DamagedEntriesAreSkippedAndTheGoodOnesKept) {  // #28
  // Five entries, one good. The others have no events, an unknown kind, neither id nor events, or
  // are no object; the note must give their number, 4.
  home.WriteFile("notify.queue", R"({"format":"scopera-notify-queue","running":false,"entries":[
      {"id":"good","recipient":1,"label":"R1","opened":1773450000000,"close":1773450030000,
       "attempts":2,"next":1773450090000,
       "events":[{"kind":"alarm","time":"2026-03-14T02:14:07.000+01:00","address":3,
                  "device":"Wentylacja","group":"","alarm":1,"previous":0}]},
      {"id":"no events","recipient":1,"opened":1773450000000,"events":[]},
      {"id":"bad kind","recipient":1,"opened":1773450000000,
       "events":[{"kind":"explosion","time":"2026-03-14T02:14:07.000+01:00"}]},
      {"recipient":1,"opened":1773450000000},
      "not an object"]})");
  TNotifyQueue q(Path());
  QString note;
  ASSERT_TRUE(q.Load(&note));
  ASSERT_EQ(q.Size(), 1);
  EXPECT_EQ(q.Entries()[0].Id, "good");
  EXPECT_EQ(q.Entries()[0].Attempts, 2);
  EXPECT_EQ(q.Entries()[0].Events[0].Device, "Wentylacja");
  EXPECT_TRUE(note.contains("4")) << note.toStdString();
}

TEST_F(Queue, AFileThatCannotBeReadIsNeverWrittenOver) {  // #28
  // Opening a folder as a file fails whatever rights the tests run with, which taking away
  // permissions would not ensure.
  ASSERT_TRUE(QDir().mkpath(Path()));                     // a folder in the file's place
  TNotifyQueue q(Path());
  QString note;
  EXPECT_FALSE(q.Load(&note));
  EXPECT_FALSE(note.isEmpty());
  q.Add(1, "R1", Event(1, kT0), kT0);
  QString error;
  // After a failed Load the queue knows nothing of what the file holds, so saving its single new
  // event must fail too.
  EXPECT_FALSE(q.Save(&error));
  EXPECT_TRUE(QFileInfo(Path()).isDir());
}

TEST_F(Queue, AtTheStopEveryOpenBurstMayGoAtOnce) {  // #28
  queue.Add(1, "R1", Event(1, kT0), kT0);
  queue.Add(2, "R2", Event(1, kT0), kT0);
  const QString failed = queue.Due(kT0 + kBurst).at(0);
  queue.Failed(failed, kT0 + kBurst, 30000);
  // R2's first burst closed at this very moment, so this opens a second message for R2, which has
  // to wait behind the first.
  queue.Add(2, "R2", Event(2, kT0 + kBurst), kT0 + kBurst);
  queue.Add(3, "R3", Event(1, kT0 + kBurst), kT0 + kBurst);
  queue.CloseBursts(kT0 + kBurst + 1);
  // R1's failed message waits out its pause; R2's oldest and R3's new one go now.
  const std::vector<QString> due = queue.Due(kT0 + kBurst + 1);
  std::vector<int> recipients;
  for (const QString& id : due) recipients.push_back(queue.Find(id)->RecipientId);
  // The extra parentheses keep the macro from taking the comma between the braces as one between
  // its arguments.
  EXPECT_EQ(recipients, (std::vector<int>{2, 3}));
}

}  // namespace
}  // namespace scopera
