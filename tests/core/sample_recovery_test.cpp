// A sample file after an unclean stop: what its stamp vouches for and what is read again, the
// whole-file check off the window's thread while the device's samples wait for it and the other
// controllers are polled, and the files a sort or a re-index leaves when it is killed half-way.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "devices/record_file.h"
#include "devices/sample_export.h"
#include "devices/sample_stamp.h"
#include "link/reindex.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "support/link_rig.h"
#include "support/sync_hooks.h"

namespace scopera {
namespace {

using testing::LinkRig;

constexpr TDateTime kBase = 46000;  // a day in 2025
// The time of the i-th second from kBase on: records one second apart, as the station takes them.
TDateTime S(double i) {
  return kBase + i * kOneSecond;
}

TSampleRecord Record(TDateTime time, int16_t id) {
  TSampleRecord r;
  r.SampleTime = time;
  r.B[0] = id;
  return r;
}

QByteArray Bytes(const std::vector<double>& times) {
  QByteArray bytes;
  for (size_t i = 0; i < times.size(); ++i) {
    const TSampleRecord r = Record(times[i], int16_t(i));
    bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  return bytes;
}

std::vector<double> Times(const TKVRRCArray& samples) {
  std::vector<double> times;
  for (const auto& s : samples) times.push_back(s.SampleTime);
  return times;
}

std::vector<double> FileTimes(const QString& path) {
  std::vector<double> times;
  TRecordFile file;
  if (!file.OpenRead(path)) return times;
  for (int64_t i = 0; i < file.Count(); ++i) {
    TDateTime t = -1;
    file.ReadTime(i, &t);
    times.push_back(t);
  }
  return times;
}

// ---- the check from the stamp, on files as a crash leaves them -----------------------------

TSampleStamp Stamp(int64_t count, int64_t first, int64_t limit, TDateTime oldest, TDateTime newest,
                   TDateTime taken = 0) {
  TSampleStamp stamp;
  stamp.HasPosition = true;
  stamp.Count = count;
  stamp.FirstPos = first;
  stamp.Limit = limit;
  stamp.Oldest = oldest;
  stamp.Newest = newest;
  stamp.Taken = taken;
  return stamp;
}

std::vector<double> Seconds(std::initializer_list<double> list) {
  std::vector<double> times;
  for (double i : list) times.push_back(std::isnan(i) ? i : S(i));
  return times;
}

// Each file is what the disk holds after the crash, physically; the stamp what the station knew
// when it last renewed it. The outcomes are worked out by hand from the write order: the station
// writes at the end while the file is short of its limit, then over the oldest record. Records
// are read in runs up to the file's physical end, then from its start.
TEST(ShortCheck, ReadsOnlyWhatWasWrittenSinceTheStamp) {  // #27
  const double nan = std::nan("");
  struct Case {
    const char* name;
    TSampleStamp stamp;
    std::vector<double> file;
    bool inOrder;
    int64_t written, oldest, read;
  } cases[] = {
      {"two appended to a file short of its limit", Stamp(5, 0, 100, S(1), S(5)),
       Seconds({1, 2, 3, 4, 5, 6, 7}), true, 2, 0, 2},
      {"full: two written over the oldest", Stamp(5, 2, 5, S(3), S(7)), Seconds({6, 7, 8, 9, 5}),
       true, 2, 4, 5},
      {"full: three across the physical end", Stamp(5, 4, 5, S(5), S(9)),
       Seconds({11, 12, 8, 9, 10}), true, 3, 2, 5},
      {"filled up since, then on at the start", Stamp(3, 0, 5, S(1), S(3)),
       Seconds({6, 2, 3, 4, 5}), true, 3, 1, 5},
      {"nothing written since, only touched", Stamp(5, 2, 5, S(3), S(7)), Seconds({6, 7, 3, 4, 5}),
       true, 0, 2, 5},
      {"a record set back after the new ones", Stamp(5, 2, 5, S(3), S(7)),
       Seconds({6, 7, 8, 7.5, 5}), false, 0, 0, 3},
      {"a new record beyond one the disk lost", Stamp(5, 2, 5, S(3), S(7)),
       Seconds({11, 7, 8, 4, 10}), false, 0, 0, 3},
      {"a damaged time after the new ones", Stamp(5, 2, 5, S(3), S(7)), Seconds({6, 7, 8, nan, 5}),
       false, 0, 0, 3},
      {"an old record out of its order", Stamp(5, 2, 5, S(3), S(7)), Seconds({6, 4.5, 8, 9, 5}),
       false, 0, 0, 5},
      {"grown although it was full", Stamp(5, 2, 5, S(3), S(7)), Seconds({6, 7, 3, 4, 5, 8}), false,
       0, 0, 0},
      {"fewer records than stamped", Stamp(5, 0, 10, S(1), S(5)), Seconds({1, 2, 3}), false, 0, 0,
       0},
      {"grown behind a wrapped start", Stamp(3, 1, 10, S(2), S(4)), Seconds({4, 2, 3, 5}), false, 0,
       0, 0},
      {"an appended record older than the newest", Stamp(3, 0, 10, S(1), S(3)),
       Seconds({1, 2, 3, 2.5}), false, 0, 0, 1},
      {"newer than a stamp can vouch for", Stamp(3, 0, 10, S(1), S(3)),
       Seconds({1, 2, 3, 3 + 31 * 60}), false, 0, 0, 1},
      {"an old file stamped as it was checked, then recorded into",
       Stamp(3, 0, 10, S(1), S(3), S(3 + 3 * 86400)), Seconds({1, 2, 3, 4 + 3 * 86400}), true, 1, 0,
       1},
      {"newer than a stamp taken long after its newest record can vouch for",
       Stamp(3, 0, 10, S(1), S(3), S(3 + 3 * 86400)), Seconds({1, 2, 3, 3 + 3 * 86400 + 31 * 60}),
       false, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    home.WriteFile("f.irm", Bytes(c.file));
    TRecordFile file;
    ASSERT_TRUE(file.OpenRead(home.Path("f.irm")));
    const TShortCheck check = CheckSinceStamp(file, c.stamp);
    EXPECT_EQ(check.InOrder, c.inOrder) << check.Why.toStdString();
    EXPECT_EQ(check.RecordsRead, c.read);
    if (c.inOrder) {
      EXPECT_EQ(check.Written, c.written);
      EXPECT_EQ(check.Oldest, c.oldest);
    } else {
      EXPECT_FALSE(check.Why.isEmpty());
    }
  }
}

TEST(ShortCheck, MoreRecordsSinceTheStampThanItReadsSendTheFileToAWholeRead) {  // #27
  testing::TempHome home;
  std::vector<double> times;
  for (int i = 0; i < 2 + kShortCheckRecords + 1; ++i) times.push_back(S(i * 0.1));
  home.WriteFile("f.irm", Bytes(times));
  TRecordFile file;
  ASSERT_TRUE(file.OpenRead(home.Path("f.irm")));
  const TShortCheck check = CheckSinceStamp(file, Stamp(2, 0, 1 << 20, S(0), S(0.1)));
  EXPECT_FALSE(check.InOrder);
  EXPECT_EQ(check.RecordsRead, 0) << "refused before reading";
}

TEST(ShortCheck, StampTextSurvivesOnlyWhole) {  // #27
  testing::TempHome home;
  const QString sample = home.Path("s.irm");
  TSampleStamp stamp = Stamp(12, 3, 40, S(1.25), S(7.75), S(9.5));
  stamp.Size = 1824;
  stamp.MTimeNs = 1700000000123456789;
  stamp.Inode = 4242;
  ASSERT_TRUE(stamp.Write(sample));
  std::optional<TSampleStamp> back = TSampleStamp::Read(sample);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Text(), stamp.Text());
  EXPECT_EQ(back->Oldest, S(1.25)) << "times come back to the bit";
  EXPECT_EQ(back->Newest, S(7.75));
  EXPECT_EQ(back->Taken, S(9.5));
  EXPECT_FALSE(QFileInfo::exists(TSampleStamp::PathFor(sample) + ".new"));

  const QByteArray text = stamp.Text();
  const int line = int(text.indexOf('\n'));
  for (int cut : {0, 10, line, line + 5, int(text.size()) - 1}) {
    SCOPED_TRACE(cut);
    home.WriteFile("s.irm.state", text.left(cut));
    EXPECT_FALSE(TSampleStamp::Read(sample)) << "a stamp cut short is no stamp";
  }
  home.WriteFile("s.irm.state", "ordered 1824 1700000000123456789 4242\n");
  back = TSampleStamp::Read(sample);
  ASSERT_TRUE(back) << "the stamps of earlier versions";
  EXPECT_FALSE(back->HasPosition);
  home.WriteFile("s.irm.state", text.left(text.size() - 1) + " 7\n");
  EXPECT_FALSE(TSampleStamp::Read(sample)) << "a field too many";
}

// ---- the device after an unclean stop -------------------------------------------------------

class SampleRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    device = rig.Controller->AddDevice(5);
    path = MonitoringDir() + "device_5.irm";
    QDir().mkpath(MonitoringDir());
  }

  void Append(TDateTime time) {
    device->Sample.SampleTime = time;
    device->NextSaveTime = 0;
    device->AppendSample();
  }
  bool StampSettled() {
    return PumpUntil([&] { return !device->StampRenewing(); }, 10000);
  }
  // What SIGKILL leaves: the records on disk and the stamp as last renewed, nothing a clean stop
  // would write. The device goes (its clean-stop stamp is put back as it was) and a new one opens
  // the file, as at the next start.
  void KillAndRestart() {
    ASSERT_TRUE(StampSettled());
    const QByteArray stamp = rig.Home.ReadFile("Monitoring/device_5.irm.state");
    ASSERT_FALSE(stamp.isEmpty()) << "a running stamp";
    rig.Controller->RemoveDevice(device);
    rig.Home.WriteFile("Monitoring/device_5.irm.state", stamp);
    device = rig.Controller->AddDevice(5);
    device->OpenSampleFile(path);
  }

  LinkRig rig;
  TKVRDevice* device = nullptr;
  QString path;
};

// A file that wrapped, its stamp renewed when the write position turned, three records written
// after it and then the station killed: the next start reads those only, finds every record and
// goes on writing over the oldest.
TEST_F(SampleRecovery, UncleanStopIsCheckedFromTheStamp) {  // #27
  rig.Controller->FileSize = 20;
  device->OpenSampleFile(path);
  for (int i = 1; i <= 20; ++i) Append(S(i));  // the last one turns the write position
  ASSERT_TRUE(StampSettled());
  for (int i = 21; i <= 23; ++i) Append(S(i));
  KillAndRestart();

  EXPECT_EQ(device->LastOpenCheck(), TOpenCheck::Short);
  EXPECT_LE(device->LastOpenRecordsRead(), 20) << "at most the circle, never more";
  EXPECT_EQ(device->FileState, fsIdle);
  EXPECT_EQ(device->FirstRecPos, 3);
  EXPECT_EQ(device->FirstRecTime, S(4));
  for (int i = 4; i <= 23; ++i) {
    SCOPED_TRACE(i);
    const TSampleRead read = device->ReadSamplesByTime(S(i), S(i), 0);
    ASSERT_FALSE(read.Samples.empty());
    EXPECT_EQ(read.Samples[0].SampleTime, S(i));
  }
  Append(S(24));
  const std::vector<double> physical = FileTimes(path);
  ASSERT_EQ(physical.size(), 20u);
  EXPECT_EQ(physical[3], S(24)) << "over the oldest record";
  EXPECT_EQ(device->FirstRecPos, 4);
  EXPECT_EQ(Times(device->ReadSampleRange(0, 20).Samples).front(), S(5));
  EXPECT_EQ(Times(device->ReadSampleRange(0, 20).Samples).back(), S(24));
}

// The stamp goes the moment a record comes out of order (a clock set back): a crash then leaves
// no stamp that could vouch for the file, and the next start reads it whole and sorts it.
TEST_F(SampleRecovery, RecordOutOfOrderTakesTheStampAway) {  // #27
  device->OpenSampleFile(path);
  for (int i = 1; i <= 5; ++i) Append(S(i));
  ASSERT_TRUE(StampSettled());
  ASSERT_TRUE(QFileInfo::exists(path + ".state"));
  Append(S(2.5));
  EXPECT_FALSE(QFileInfo::exists(path + ".state"));
  rig.Controller->RemoveDevice(device);  // a clean stop writes none either
  EXPECT_FALSE(QFileInfo::exists(path + ".state"));
  device = rig.Controller->AddDevice(5);
  device->OpenSampleFile(path);
  EXPECT_EQ(device->LastOpenCheck(), TOpenCheck::Whole);
  EXPECT_EQ(FileTimes(path), Seconds({1, 2, 2.5, 3, 4, 5}));
}

// A file the station cannot vouch for is read whole off the window's thread: meanwhile nothing
// reads it, its samples wait in memory, and they follow its records when the check ends.
TEST_F(SampleRecovery, WholeCheckRunsAsideAndTheSamplesWait) {  // #27
  rig.Controller->SyncCheckRecords = 0;
  std::vector<double> times = Seconds({1, 2, 4, 3, 5, 6});
  rig.Home.WriteFile("Monitoring/device_5.irm", Bytes(times));
  int taken = 0;
  rig.Controller->OnSampleRecorded = [&](TKVRDevice*) { ++taken; };
  testing::GatedSync gate;
  device->OpenSampleFile(path);
  EXPECT_EQ(device->FileState, fsChecking);
  EXPECT_EQ(device->LastOpenCheck(), TOpenCheck::Whole);
  ASSERT_TRUE(PumpUntil([&] { return gate.Holding(); }, 10000)) << "the sort is under way";

  const TSampleRead search = device->ReadSamplesByTime(S(0), S(10), kOneSecond / 2);
  EXPECT_TRUE(search.Samples.empty());
  EXPECT_EQ(search.Error, kSampleFileBeingChecked);
  EXPECT_EQ(device->ReadSampleRange(0, 6).Error, kSampleFileBeingChecked);
  QString error;
  EXPECT_FALSE(ExportCsv(*device, &error));
  EXPECT_TRUE(error.contains(QString::fromUtf8("sprawdzany"))) << error.toStdString();
  for (int i = 7; i <= 9; ++i) Append(S(i));
  EXPECT_EQ(taken, 3) << "taken, and told, as they come";
  EXPECT_EQ(FileTimes(path), times) << "nothing reaches the file being checked";

  gate.Open();
  ASSERT_TRUE(PumpUntil([&] { return device->FileState == fsIdle; }, 20000));
  EXPECT_EQ(FileTimes(path), Seconds({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(Times(device->ReadSampleRange(0, 20).Samples), Seconds({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  for (int i = 1; i <= 9; ++i) {
    SCOPED_TRACE(i);
    const TSampleRead read = device->ReadSamplesByTime(S(i), S(i), 0);
    ASSERT_FALSE(read.Samples.empty());
    EXPECT_EQ(read.Samples[0].SampleTime, S(i));
  }
  EXPECT_FALSE(QFileInfo::exists(path + ".sort"));
}

TEST_F(SampleRecovery, SamplesBeyondTheHoldTimeAreSkippedWithALoggedLine) {  // #27
  rig.Controller->SyncCheckRecords = 0;
  rig.Controller->SampleHoldMs = 0;
  rig.Home.WriteFile("Monitoring/device_5.irm", Bytes(Seconds({1, 3, 2})));
  testing::GatedSync gate;
  device->OpenSampleFile(path);
  ASSERT_EQ(device->FileState, fsChecking);
  Append(S(4));
  Append(S(5));
  gate.Open();
  ASSERT_TRUE(PumpUntil([&] { return device->FileState == fsIdle; }, 20000));
  EXPECT_EQ(FileTimes(path), Seconds({1, 2, 3}));
  const QString log = rig.ErrorLog.Text();
  EXPECT_EQ(log.count("samples are skipped until it ends"), 1) << log.toStdString();
  EXPECT_TRUE(log.contains("2 sample(s) skipped while it was checked")) << log.toStdString();
  Append(S(6));
  EXPECT_EQ(FileTimes(path), Seconds({1, 2, 3, 6})) << "recorded again at once";
}

// Removing a device (or closing the station) calls its check off: the file stays whole, the old
// one or the sorted one, and no sort's file is left behind.
TEST_F(SampleRecovery, DeviceGoingDuringItsCheckLeavesTheFileWhole) {  // #27
  std::vector<double> times;
  for (int i = 0; i < 300000; ++i) times.push_back(S(i - (i % 100 == 99 ? 50.5 : 0)));
  const QByteArray bytes = Bytes(times);
  rig.Home.WriteFile("Monitoring/device_5.irm", bytes);
  device->OpenSampleFile(path);
  ASSERT_EQ(device->FileState, fsChecking);
  rig.Controller->RemoveDevice(device);
  PumpMessages();  // whatever the check would still have told the device is dropped
  std::sort(times.begin(), times.end());
  EXPECT_TRUE(rig.Home.ReadFile("Monitoring/device_5.irm") == bytes || FileTimes(path) == times)
      << "the old file or the sorted one, whole";
  EXPECT_FALSE(QFileInfo::exists(path + ".sort"));
}

// The link polls the other controller while a large file is sorted; the sorted device's own
// samples wait and follow its records.
TEST(SampleRecoveryPolling, OtherControllersArePolledWhileAFileIsSorted) {  // #27
  LinkRig rig;
  rig.Cfg.WriteInteger("Communication", "rsPullDelay", 10);
  rig.Controller->LoadConfig();
  rig.Bus.Add(5, 23, 23);
  rig.Bus.Add(6, 23, 23);
  // 300,000 records (45 MB), every hundredth late: read whole off the window's thread.
  constexpr int kRecords = 300000;
  {
    QByteArray bytes(qsizetype(kRecords) * sizeof(TSampleRecord), 0);
    auto* records = reinterpret_cast<TSampleRecord*>(bytes.data());
    for (int i = 0; i < kRecords; ++i)
      records[i].SampleTime = S(i - (i % 100 == 99 ? 50.5 : 0)) - 10;  // ten days ago
    rig.Home.WriteFile("Monitoring/device_5.irm", bytes);
  }
  ASSERT_GT(kRecords, rig.Controller->SyncCheckRecords);
  std::map<int, std::vector<TDateTime>> taken;
  rig.Controller->OnSampleRecorded = [&](TKVRDevice* device) {
    taken[device->Address].push_back(device->Sample.SampleTime);
  };
  testing::GatedSync gate;
  rig.Controller->QueueIdentify(5);
  rig.Controller->QueueIdentify(6);
  rig.Controller->Connect();
  ASSERT_TRUE(PumpUntil([&] { return gate.Holding(); }, 20000)) << "device 5's file is sorted";
  TKVRDevice* sorted = rig.Controller->FindDevice(5);
  ASSERT_NE(sorted, nullptr);
  const QString other = MonitoringDir() + "device_6.irm";
  ASSERT_TRUE(
      PumpUntil([&] { return FileTimes(other).size() >= 3 && taken[5].size() >= 2; }, 20000))
      << "device 6 recorded " << FileTimes(other).size() << ", device 5 took " << taken[5].size();
  EXPECT_EQ(sorted->FileState, fsChecking) << "still held at the sort's flush";
  EXPECT_EQ(FileTimes(MonitoringDir() + "device_5.irm").size(), size_t(kRecords));

  gate.Open();
  ASSERT_TRUE(PumpUntil([&] { return sorted->FileState == fsIdle; }, 20000));
  rig.Controller->Disconnect();
  const std::vector<double> times = FileTimes(MonitoringDir() + "device_5.irm");
  ASSERT_GE(times.size(), kRecords + taken[5].size());
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  // Every sample taken while the file was sorted is in it, after the old records.
  for (TDateTime t : taken[5]) {
    SCOPED_TRACE(t);
    EXPECT_NE(std::find(times.begin() + kRecords, times.end(), t), times.end());
  }
}

// ---- killed in the middle of a sort or of a re-index ---------------------------------------

// Records with ids 0 ... count - 1 in B1, their times in this order.
void WriteIds(const testing::TempHome& home, const QString& name,
              const std::vector<double>& times) {
  home.WriteFile("Monitoring/" + name, Bytes(times));
}

std::vector<int> Ids(const TKVRRCArray& samples) {
  std::vector<int> ids;
  for (const auto& s : samples) ids.push_back(s.B[0]);
  return ids;
}

bool RunChild(const QStringList& arguments, QString* output) {
  QProcess child;
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(SAMPLE_CRASH_CHILD, arguments);
  const bool ended = child.waitForStarted(10000) && child.waitForFinished(120000);
  *output = QString::fromLocal8Bit(child.readAll());
  return ended && child.exitStatus() == QProcess::CrashExit;
}

// A file of 200,000 records (30 MB), every hundredth late, so the sort writes for a while.
std::vector<double> LateEveryHundredth(int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) times.push_back(S(i - (i % 100 == 99 ? 50.5 : 0)));
  return times;
}

// Opened as at the next start: every record is still there, in time order.
void ExpectEveryRecordInOrder(LinkRig& rig, int address, const QString& name,
                              const std::vector<double>& times, int kept) {
  TKVRDevice* device = rig.Controller->AddDevice(address);
  device->OpenSampleFile(MonitoringDir() + name);
  ASSERT_TRUE(PumpUntil([&] { return device->FileState == fsIdle; }, 60000));
  EXPECT_FALSE(QFileInfo::exists(MonitoringDir() + name + ".sort")) << "no temporary file";
  const TSampleRead read = device->ReadSampleRange(0, int(times.size()) + 1);
  ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
  // The kept records are the oldest ones in time order.
  std::vector<std::pair<double, int>> expected;
  for (size_t i = 0; i < times.size(); ++i) expected.emplace_back(times[i], int(int16_t(i)));
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  expected.resize(size_t(kept));
  std::vector<int> ids;
  for (const auto& e : expected) ids.push_back(e.second);
  EXPECT_EQ(Ids(read.Samples), ids);
  const std::vector<double> got = Times(read.Samples);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
}

TEST(SampleCrash, SortKilledHalfWayLeavesEveryRecord) {  // #27
  const struct {
    const char* name;
    QStringList where;
  } cases[] = {
      {"while the new file is written", {"block", "20"}},
      {"at the flush before the rename", {"flush", "1"}},
      {"right after the rename", {"flush", "2"}},
  };
  const std::vector<double> times = LateEveryHundredth(200000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    WriteIds(rig.Home, "device_1.irm", times);
    QString output;
    ASSERT_TRUE(RunChild(QStringList{"sort", MonitoringDir() + "device_1.irm"} + c.where, &output))
        << output.toStdString();
    ExpectEveryRecordInOrder(rig, 1, "device_1.irm", times, int(times.size()));
  }
}

// Two files to cut to 100,000 records: killed before the first is replaced, after it is
// replaced but before it is cut, and while the second is sorted. A file is cut to the oldest
// 99,999 records only once its sort is complete; nothing else is ever lost.
TEST(SampleCrash, ReindexKilledHalfWayLeavesEveryRecordButTheCut) {  // #27
  const struct {
    const char* name;
    int flush;
    bool firstCut;
  } cases[] = {
      {"first file's flush", 1, false},
      {"after the first file's rename", 2, false},
      {"second file's flush", 3, true},
  };
  const std::vector<double> first = LateEveryHundredth(200000);
  std::vector<double> second = LateEveryHundredth(150000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    WriteIds(rig.Home, "device_1.irm", first);
    WriteIds(rig.Home, "device_2.irm", second);
    QString output;
    ASSERT_TRUE(RunChild({"reindex", "100000", QString::number(c.flush),
                          MonitoringDir() + "device_1.irm", MonitoringDir() + "device_2.irm"},
                         &output))
        << output.toStdString();
    ExpectEveryRecordInOrder(rig, 1, "device_1.irm", first, c.firstCut ? 99999 : 200000);
    ExpectEveryRecordInOrder(rig, 2, "device_2.irm", second, 150000);
  }
}

}  // namespace
}  // namespace scopera
