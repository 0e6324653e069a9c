// The circular sample file: appends and wrapping, the index, the chart and table reads, the
// sort, the cut, damaged files and a disk that goes away.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <tuple>

#include "devices/record_file.h"
#include "devices/sample_work.h"
#include "devices/storage_monitor.h"
#include "link/reindex.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "support/link_rig.h"
#include "support/sync_hooks.h"

namespace scopera {
namespace {

using testing::LinkRig;

class RecordingMonitor : public TStorageMonitor {
 public:
  void Clear() override { Lines.clear(); }
  void AddLine(const QString& line) override { Lines.append(line); }
  int LineCount() const override { return Lines.size(); }
  void RemoveFirst() override { Lines.removeFirst(); }
  bool Has(const QString& start) const {
    for (const QString& line : Lines)
      if (line.startsWith(start)) return true;
    return false;
  }
  QStringList Lines;
};

TSampleRecord Record(TDateTime time, int16_t b1 = 0) {
  TSampleRecord r;
  r.SampleTime = time;
  r.B[0] = b1;
  return r;
}

class SampleFile : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.Controller->StorageMonitor = &monitor;
    device = rig.Controller->AddDevice(5);
    path = MonitoringDir() + "device_5.irm";
  }

  // A sample file holding records with these times, in this physical order; B1 holds the index.
  void WriteFile(const std::vector<double>& times, const QString& file = QString()) {
    QByteArray bytes;
    for (size_t i = 0; i < times.size(); ++i) {
      const TSampleRecord r = Record(times[i], int16_t(i));
      bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    rig.Home.WriteFile("Monitoring/" + (file.isEmpty() ? QString("device_5.irm") : file), bytes);
  }

  std::vector<double> PhysicalTimes() const {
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

  static std::vector<double> Times(const TKVRRCArray& samples) {
    std::vector<double> times;
    for (const auto& s : samples) times.push_back(s.SampleTime);
    return times;
  }

  void Append(TDateTime time) {
    device->Sample.SampleTime = time;
    device->NextSaveTime = 0;
    device->AppendSample();
  }

  static std::vector<double> Range(int from, int to) {
    std::vector<double> times;
    for (int t = from; t <= to; ++t) times.push_back(t);
    return times;
  }

  LinkRig rig;
  RecordingMonitor monitor;
  TKVRDevice* device = nullptr;
  QString path;
};

TEST_F(SampleFile, ThreeRecordFileWrapsOverItsOldest) {
  rig.Controller->FileSize = 3;
  device->OpenSampleFile(path);
  for (int t = 1; t <= 4; ++t) Append(t);
  EXPECT_EQ(PhysicalTimes(), (std::vector<double>{4, 2, 3}));
  EXPECT_EQ(device->FirstRecPos, 1);
  EXPECT_EQ(device->FirstRecTime, 2);
  EXPECT_EQ(monitor.Lines, (QStringList{"First Rec => 1", "Writing 0"}));
  Append(5);
  Append(6);
  EXPECT_EQ(PhysicalTimes(), (std::vector<double>{4, 5, 6}));
  EXPECT_EQ(device->FirstRecPos, 0);
  EXPECT_EQ(device->RecCount, 3);
}

TEST_F(SampleFile, AppendWaitsForTheSavePeriod) {
  device->OpenSampleFile(path);
  device->Sample.SampleTime = 1;
  device->NextSaveTime = Now() + 10 * kOneSecond;
  device->AppendSample();
  EXPECT_TRUE(PhysicalTimes().empty());
  Append(2);
  EXPECT_EQ(PhysicalTimes(), std::vector<double>{2});
  EXPECT_GT(device->NextSaveTime, Now() + 0.5 * kOneSecond) << "the next one a period later";
}

TEST_F(SampleFile, LocateFindsTheOldestRecord) {
  struct Case {
    const char* name;
    std::vector<double> times;
    int firstPos;
    double firstTime;
  } cases[] = {
      {"wrapped", {10, 6, 7, 8, 9}, 1, 6},
      {"wrapped at the end", {7, 8, 9, 10, 6}, 4, 6},
      {"not wrapped", {1, 2, 3, 4}, 0, 1},
      {"one record", {5}, 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.times);
    device->SampleFileName = path;
    device->LocateFirstRecord();
    EXPECT_EQ(device->FirstRecPos, c.firstPos);
    EXPECT_EQ(device->FirstRecTime, c.firstTime);
  }
}

TEST_F(SampleFile, ReadByTimeFollowsTheTargets) {
  struct Case {
    const char* name;
    double start, end, step;
    std::vector<double> times;
    int firstIndex;
  } cases[] = {
      {"every tenth", 0, 20, 10, {0, 10, 20}, 0},
      {"end beyond the file", 0, 100, 10, {0, 10, 20}, 0},
      {"start beyond the file gives its last record", 25, 100, 10, {20}, -1},
      // Targets past the file's end still take its last record.
      {"start inside", 3.5, 20, 5, {4, 9, 14, 19, 20}, 4},
      {"start inside, end inside", 3.5, 12, 5, {4, 9, 14}, 4},
      {"a short window stops at its end", 2, 5, 0.25, {2, 3, 4, 5}, 2},
  };
  WriteFile(Range(0, 20));
  device->OpenSampleFile(path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TSampleRead read = device->ReadSamplesByTime(c.start, c.end, c.step);
    EXPECT_TRUE(read.Error.isEmpty());
    EXPECT_EQ(Times(read.Samples), c.times);
    EXPECT_EQ(read.FirstIndex, c.firstIndex);
  }
  EXPECT_TRUE(monitor.Lines.last().endsWith(" iteration(s)"));
  EXPECT_TRUE(monitor.Lines.last().startsWith("4 element(s) has been found in "));
}

TEST_F(SampleFile, ReadByTimeOnAWrappedFileUsesTheLogicalOrder) {
  std::vector<double> physical = Range(15, 20);
  for (double t : Range(0, 14)) physical.push_back(t);
  WriteFile(physical);
  rig.Controller->FileSize = 21;
  device->OpenSampleFile(path);
  ASSERT_EQ(device->FirstRecPos, 6);
  const TSampleRead read = device->ReadSamplesByTime(0, 20, 10);
  EXPECT_EQ(Times(read.Samples), (std::vector<double>{0, 10, 20}));
  EXPECT_EQ(read.FirstIndex, 0);
  EXPECT_EQ(Times(device->ReadSampleRange(13, 17).Samples), (std::vector<double>{13, 14, 15, 16}))
      << "a range across the physical end";
}

TEST_F(SampleFile, FilesOfNoneOrOneRecordGiveNoSamples) {
  for (const auto& times : {std::vector<double>{}, std::vector<double>{7}}) {
    SCOPED_TRACE(times.size());
    WriteFile(times);
    device->OpenSampleFile(path);
    EXPECT_TRUE(device->ReadSamplesByTime(0, 100, 1).Samples.empty());
  }
}

// Irregular files (gaps of hours, runs of samples) read against a plain scan for the same rule:
// the first record at or after each target, the window ending at the first record past its end.
TEST_F(SampleFile, ReadByTimeMatchesAPlainScanOnIrregularFiles) {
  std::mt19937 random(11);
  std::vector<double> times;
  double t = 1000;
  for (int i = 0; i < 20000; ++i) {
    t += (random() % 100 == 0) ? 0.5 + (random() % 1000) : 1.0 / 86400 * (1 + random() % 3);
    times.push_back(t);
  }
  WriteFile(times);
  device->OpenSampleFile(path);
  for (int round = 0; round < 200; ++round) {
    const double start = times.front() - 1 + (random() % 100000) / 100000.0 * (t - times.front());
    const double end = start + (random() % 10000) / 100.0;
    const double step = (end - start) / (1 + random() % 1920);
    std::vector<double> expected;
    size_t c = 0;
    double target = start;
    while (c + 1 < times.size()) {
      size_t k = c;
      while (k < times.size() - 1 && times[k] < target) ++k;
      expected.push_back(times[k]);
      if (times[k] < target || times[k] >= end) break;
      target = times[k] + step;
      c = k == c ? c + 1 : k;
    }
    SCOPED_TRACE(round);
    ASSERT_EQ(Times(device->ReadSamplesByTime(start, end, step).Samples), expected);
  }
}

TEST_F(SampleFile, SortOnlyWhenNeededOrForced) {
  struct Case {
    const char* name;
    std::vector<double> times;
    bool force;
    bool rewritten;
    std::vector<double> after;
  } cases[] = {
      {"in order", {1, 2, 3, 4}, false, false, {1, 2, 3, 4}},
      {"wrapped but in order", {4, 5, 1, 2, 3}, false, false, {4, 5, 1, 2, 3}},
      {"one late record", {1, 2, 5, 3, 4}, false, true, {1, 2, 3, 4, 5}},
      {"wrapped and late", {5, 2, 6, 1, 3}, false, true, {1, 2, 3, 5, 6}},
      {"forced", {4, 5, 1, 2, 3}, true, true, {1, 2, 3, 4, 5}},
      {"equal times", {1, 2, 2, 3}, false, true, {1, 2, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.times);
    device->SampleFileName = path;
    struct stat before {};
    ::stat(QFile::encodeName(path).constData(), &before);
    QString error;
    device->SortSampleFile(c.force, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    struct stat after {};
    ::stat(QFile::encodeName(path).constData(), &after);
    EXPECT_EQ(before.st_ino != after.st_ino, c.rewritten);
    EXPECT_EQ(PhysicalTimes(), c.after);
    EXPECT_EQ(monitor.Has("File sorting has done in "), true);
    if (c.rewritten) {
      EXPECT_EQ(device->FirstRecPos, 0);
    }
    EXPECT_FALSE(QFileInfo::exists(path + ".sort")) << "no temporary file is left";
  }
}

// The order the sort must give, worked out from its definition: the chain (the oldest record and
// every later one newer than all before it), the other records by time in the order they came,
// the chain's first on equal times; a damaged time counts as the oldest.
std::vector<int> DefinedOrder(const std::vector<double>& logical) {
  const auto key = [](double t) { return std::isnan(t) ? -INFINITY : t; };
  std::vector<int> chain, rest;
  for (size_t i = 0; i < logical.size(); ++i) {
    if (chain.empty() || key(logical[i]) > key(logical[size_t(chain.back())]))
      chain.push_back(int(i));
    else
      rest.push_back(int(i));
  }
  std::stable_sort(rest.begin(), rest.end(),
                   [&](int a, int b) { return key(logical[size_t(a)]) < key(logical[size_t(b)]); });
  std::vector<int> order;
  size_t c = 0, r = 0;
  while (c < chain.size() || r < rest.size()) {
    const bool takeRest =
        c == chain.size() ||
        (r < rest.size() && key(logical[size_t(rest[r])]) < key(logical[size_t(chain[c])]));
    order.push_back(takeRest ? rest[r++] : chain[c++]);
  }
  return order;
}

// Files whose records are late by little (placed in one pass) and by more than the pass keeps
// in sight (the general sort), with equal and damaged times: the sorted file holds every
// record once, in the defined order.
TEST_F(SampleFile, SortGivesTheDefinedOrder) {  // #27
  std::mt19937 random(27);
  const auto lateEveryHundredth = [](int n) {
    std::vector<double> t;
    for (int i = 0; i < n; ++i) t.push_back(i - (i % 100 == 99 ? 50.5 : 0));
    return t;
  };
  const auto lateBeyondTheWindow = [](int n) {
    std::vector<double> t;
    for (int i = 0; i < n; ++i) t.push_back(i == n - 1000 ? 100.5 : i);
    return t;
  };
  const auto jittered = [&random](int n, int farLate) {
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
      double time = i;
      if (random() % 100 == 0) time -= 1 + random() % 3000;  // late by up to an hour
      if (farLate && random() % 10000 == 0) time -= 60000 + random() % farLate;  // by a day
      if (random() % 200 == 0 && i > 0) time = t.back();  // equal to the one before
      t.push_back(time);
    }
    t[0] = -1e9;  // the oldest first, so the file has not wrapped
    t.back() = n;
    return t;
  };
  const double nan = std::nan("");
  struct Case {
    const char* name;
    std::vector<double> times;
  } cases[] = {
      {"every hundredth late by 50.5", lateEveryHundredth(20000)},
      {"one record later than the window", lateBeyondTheWindow(70000)},
      {"equal times among the late", {1, 3, 2, 3, 2, 4}},
      {"damaged times", {5, nan, 6, nan, 7}},
      {"jittered", jittered(50000, 0)},
      {"jittered, some a day late", jittered(90000, 20000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes;
    for (size_t i = 0; i < c.times.size(); ++i) {
      TSampleRecord r;
      r.SampleTime = c.times[i];
      std::memcpy(r.B, &i, sizeof(int32_t));  // the record's place, in B1 and B2
      bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    rig.Home.WriteFile("Monitoring/device_5.irm", bytes);
    device->SampleFileName = path;
    QString error;
    device->SortSampleFile(false, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const std::vector<int> expected = DefinedOrder(c.times);
    TRecordFile file;
    ASSERT_TRUE(file.OpenRead(path));
    ASSERT_EQ(file.Count(), int64_t(expected.size()));
    std::vector<TSampleRecord> records(expected.size());
    ASSERT_TRUE(file.ReadMany(0, int64_t(records.size()), records.data()));
    size_t wrong = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      int32_t origin;
      std::memcpy(&origin, records[i].B, sizeof origin);
      if (origin != expected[i] && wrong++ < 5)
        ADD_FAILURE() << "record " << i << " came from " << origin << ", not " << expected[i];
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(device->FirstRecPos, 0);
  }
}

TEST_F(SampleFile, SortedFileReachesTheDiskBeforeItReplacesTheOld) {  // #12
  WriteFile({1, 2, 5, 3, 4});
  device->SampleFileName = path;
  const QString folder = QFileInfo(MonitoringDir()).canonicalFilePath();
  {
    testing::RecordingSync sync;
    QString error;
    device->SortSampleFile(false, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(sync.Paths(), QStringList({folder + "/device_5.irm.sort", folder}));
  }
  EXPECT_EQ(PhysicalTimes(), (std::vector<double>{1, 2, 3, 4, 5}));

  WriteFile({1, 2, 5, 3, 4});
  const QByteArray old = rig.Home.ReadFile("Monitoring/device_5.irm");
  testing::FailingSync failing;
  QString error;
  device->SortSampleFile(false, &error);
  EXPECT_FALSE(error.isEmpty()) << "the failed flush is reported";
  EXPECT_EQ(rig.Home.ReadFile("Monitoring/device_5.irm"), old) << "the old file stays whole";
  EXPECT_FALSE(QFileInfo::exists(path + ".sort"));
}

TEST_F(SampleFile, SortKeepsTheChainFirstAmongEqualTimes) {
  WriteFile({1, 3, 2, 3, 4});  // physical 3 is late: it meets the chain's 3 at equal time
  device->OpenSampleFile(path);
  const TSampleRead read = device->ReadSampleRange(0, 5);
  std::vector<int> origin;
  for (const auto& s : read.Samples) origin.push_back(s.B[0]);
  EXPECT_EQ(origin, (std::vector<int>{0, 2, 1, 3, 4}));
}

TEST_F(SampleFile, TruncateKeepsOneLessThanAsked) {
  WriteFile(Range(1, 500));
  device->OpenSampleFile(path);
  ASSERT_TRUE(device->TruncateSampleFile(100));
  EXPECT_EQ(PhysicalTimes(), Range(1, 99));
  EXPECT_EQ(device->RecCount, 99);
  EXPECT_TRUE(device->TruncateSampleFile(0)) << "nothing to do";
  EXPECT_EQ(PhysicalTimes().size(), 99u);
}

TEST_F(SampleFile, TornTailIsIgnoredAndCoveredByTheNextSample) {  // #4
  WriteFile({1, 2, 3});
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write(QByteArray(50, '\x7f'));  // a record cut short by a power loss
  file.close();
  device->OpenSampleFile(path);
  EXPECT_EQ(device->RecCount, 3);
  EXPECT_EQ(Times(device->ReadSampleRange(0, 10).Samples), (std::vector<double>{1, 2, 3}));
  Append(4);
  EXPECT_EQ(QFileInfo(path).size(), 4 * 152);
  EXPECT_EQ(PhysicalTimes(), (std::vector<double>{1, 2, 3, 4}));
}

TEST_F(SampleFile, DamagedTimesNeitherHangNorCrash) {
  const double nan = std::nan("");
  WriteFile({5, nan, 3, nan, 1, 2});
  device->OpenSampleFile(path);
  EXPECT_EQ(device->RecCount, 6);
  const TSampleRead read = device->ReadSamplesByTime(0, 10, 1);
  EXPECT_TRUE(read.Error.isEmpty());
  EXPECT_EQ(PhysicalTimes().size(), 6u) << "the sort keeps every record";
}

// The sort puts damaged times first; the oldest record is then the first one, and a full file
// overwrites it rather than the newest.
TEST_F(SampleFile, DamagedTimeSortedFirstIsTheOldest) {
  WriteFile({std::nan(""), 1, 2, 3});
  rig.Controller->SetFileSize(4);
  device->OpenSampleFile(path);
  EXPECT_EQ(device->FirstRecPos, 0);
  Append(4);
  const std::vector<double> times = PhysicalTimes();
  ASSERT_EQ(times.size(), 4u);
  EXPECT_EQ(times[0], 4) << "the damaged record made room";
  EXPECT_EQ(times[3], 3) << "the newest sample stays";
}

TEST_F(SampleFile, FailedSortAtOpenIsCheckedAgainNextTime) {
  WriteFile({1, 3, 2, 4, 5});
  QDir().mkpath(path + ".sort");  // the sort's temporary file cannot be made
  device->OpenSampleFile(path);
  EXPECT_EQ(PhysicalTimes(), (std::vector<double>{1, 3, 2, 4, 5}));
  EXPECT_EQ(device->FirstRecPos, 0);
  rig.Controller->RemoveDevice(device);  // the station leaves the file
  EXPECT_FALSE(QFileInfo::exists(path + ".state")) << "not vouched for as ordered";

  QDir(path + ".sort").removeRecursively();
  device = rig.Controller->AddDevice(5);
  device->OpenSampleFile(path);
  EXPECT_EQ(PhysicalTimes(), (std::vector<double>{1, 2, 3, 4, 5}));
}

TEST_F(SampleFile, VanishedDiskIsReportedOnceAndRecovers) {  // #4
  device->OpenSampleFile(path);
  Append(1);
  ASSERT_TRUE(QDir(MonitoringDir()).removeRecursively());
  Append(2);
  Append(3);
  const QString log = rig.ErrorLog.Text();
  EXPECT_EQ(log.count("sample not written"), 1) << log.toStdString();
  EXPECT_GT(device->NextSaveTime, Now()) << "the sample is skipped, not retried for ever";
  ASSERT_TRUE(QDir().mkpath(MonitoringDir()));
  Append(4);
  EXPECT_EQ(PhysicalTimes(), std::vector<double>{4});
  EXPECT_TRUE(rig.ErrorLog.Text().contains("samples are written again"));
}

TEST_F(SampleFile, OrderedFileLeftByTheStationOpensWithoutAWalk) {
  WriteFile({1, 2, 3, 4});
  device->OpenSampleFile(path);
  ASSERT_TRUE(monitor.Has("File sorting has done in ")) << "a file never seen is checked";
  Append(Now());
  rig.Controller->RemoveDevice(device);  // the station leaves the file

  monitor.Clear();
  device = rig.Controller->AddDevice(5);
  device->OpenSampleFile(path);
  EXPECT_FALSE(monitor.Has("File sorting")) << monitor.Lines.join('|').toStdString();
  EXPECT_EQ(device->RecCount, 5);

  // Changed behind the station's back: checked, and sorted.
  rig.Controller->RemoveDevice(device);
  TRecordFile raw;
  ASSERT_TRUE(raw.OpenWrite(path));
  ASSERT_TRUE(raw.Write(5, Record(2.5)));
  raw.Close();
  monitor.Clear();
  device = rig.Controller->AddDevice(5);
  device->OpenSampleFile(path);
  EXPECT_TRUE(monitor.Has("File sorting has done in "));
  EXPECT_EQ(PhysicalTimes()[2], 2.5);
}

// While it lives, no file can be opened: the process's limit of open files is set to the
// lowest free descriptor, which even root cannot get past.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(lowest);
    rlimit limit = saved_;
    limit.rlim_cur = rlim_t(lowest);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

// An existing file that does not open is never replaced by an empty one: the failure is
// logged, nothing is recorded meanwhile, and the file is taken up as it is once it opens.
TEST_F(SampleFile, ExistingFileThatDoesNotOpenKeepsItsSamples) {  // #12
  WriteFile({1, 2, 3});
  const QByteArray before = rig.Home.ReadFile("Monitoring/device_5.irm");
  // Under the undefined-behaviour sanitizer the first virtual call through the error log is
  // checked with a pipe, which the exhausted descriptor table refuses (a false report): that
  // first call is made here, and so are the first deletions of what an open replaces when it
  // calls the device's file work off (its work context and its bond).
  rig.Controller->LogError("before the limit");
  std::make_unique<QObject>().reset();
  std::make_shared<TWorkBond>(nullptr).reset();
  {
    NoFreeDescriptors limit;
    device->OpenSampleFile(path);
    Append(4);  // due, but the file still does not open
  }
  EXPECT_EQ(rig.Home.ReadFile("Monitoring/device_5.irm"), before) << "every byte kept";
  EXPECT_EQ(device->RecCount, 0);
  EXPECT_TRUE(device->ReadSampleRange(0, 10).Samples.empty()) << "no file to read meanwhile";
  const QString log = rig.ErrorLog.Text();
  EXPECT_EQ(log.count("cannot be opened"), 1) << log.toStdString();
  EXPECT_TRUE(log.contains("Too many open files")) << log.toStdString();

  Append(5);
  EXPECT_EQ(PhysicalTimes(), (std::vector<double>{1, 2, 3, 5}));
  EXPECT_EQ(device->RecCount, 4);
  EXPECT_TRUE(rig.ErrorLog.Text().contains("opened again"));
}

TEST_F(SampleFile, FolderInThePlaceOfTheFileIsLeftAndNothingRecorded) {  // #12
  ASSERT_TRUE(QDir().mkpath(path + "/inside"));
  device->OpenSampleFile(path);
  Append(1);
  EXPECT_TRUE(QFileInfo(path + "/inside").isDir()) << "not removed, not replaced";
  EXPECT_EQ(rig.ErrorLog.Text().count("cannot be opened"), 1);
  EXPECT_TRUE(rig.ErrorLog.Text().contains("Is a directory"));
  EXPECT_TRUE(device->ReadSamplesByTime(0, 10, 1).Samples.empty());
}

// A wrapped file whose limit is raised takes new records at its physical end, after its oldest
// ones: it is out of order then, and the next open must sort it rather than trust its stamp.
TEST_F(SampleFile, WrappedFileGrowingAfterARaisedLimitIsSortedAtTheNextOpen) {  // #12
  rig.Controller->FileSize = 3;
  device->OpenSampleFile(path);
  for (int t = 1; t <= 4; ++t) Append(t);
  ASSERT_EQ(PhysicalTimes(), (std::vector<double>{4, 2, 3}));
  ASSERT_EQ(device->FirstRecPos, 1);
  rig.Controller->FileSize = 10;  // raised by hand in Main.cfg, say
  Append(5);
  ASSERT_EQ(PhysicalTimes(), (std::vector<double>{4, 2, 3, 5}));
  rig.Controller->RemoveDevice(device);  // the station leaves the file

  monitor.Clear();
  device = rig.Controller->AddDevice(5);
  device->OpenSampleFile(path);
  EXPECT_TRUE(monitor.Has("File sorting has done in ")) << monitor.Lines.join('|').toStdString();
  EXPECT_EQ(PhysicalTimes(), (std::vector<double>{2, 3, 4, 5}));
  EXPECT_EQ(device->FirstRecPos, 0);
  EXPECT_EQ(Times(device->ReadSampleRange(0, 10).Samples), (std::vector<double>{2, 3, 4, 5}));
}

TEST_F(SampleFile, ForceSortAndNoMonitoringData) {
  WriteFile({4, 5, 1, 2, 3});
  rig.Cfg.WriteBool("ForceSort", path, true);
  device->OpenSampleFile(path);
  EXPECT_EQ(PhysicalTimes(), (std::vector<double>{1, 2, 3, 4, 5}));

  rig.Controller->NoMonitoringData = true;
  device->OpenSampleFile(path);
  EXPECT_EQ(device->RecCount, 0);
  EXPECT_EQ(QFileInfo(path).size(), 0) << "the file starts empty";
}

// Polling the simulated controllers leaves their samples on disk.
TEST(SampleRecording, PolledControllersLeaveTheirSamples) {
  LinkRig rig;
  rig.Cfg.WriteInteger("Communication", "rsPullDelay", 10);
  rig.Controller->LoadConfig();
  kvrsim::TSimController& sim = rig.Bus.Add(5, 23, 23);
  std::map<double, TSampleRecord> served;  // what the simulator held at each complete pass
  rig.Controller->OnDeviceUpdate = [&](TKVRDevice* device, TChangeFlags flags) {
    if (!(flags & dcPassDone)) return;
    TSampleRecord expected = device->Sample;
    for (int i = 0; i < sim.Counts().InB; ++i) expected.B[i] = sim.Values().B[i];
    expected.StatusWord = sim.Values().StatusWord;
    served[device->Sample.SampleTime] = expected;
  };
  QElapsedTimer clock;
  clock.start();
  rig.Controller->QueueIdentify(5);  // found on the bus: its file is created
  rig.Controller->Connect();
  EXPECT_TRUE(PumpUntil(
      [&] {
        const TKVRDevice* found = rig.Controller->FindDevice(5);
        return found && found->RecCount >= 3;
      },
      30000));
  rig.Controller->SetActive(false);
  const qint64 elapsedMs = clock.elapsed();
  TKVRDevice* device = rig.Controller->FindDevice(5);
  ASSERT_NE(device, nullptr);
  TRecordFile file;
  ASSERT_TRUE(file.OpenRead(MonitoringDir() + "device_5.irm"));
  const int64_t n = file.Count();
  ASSERT_GE(n, 3);
  // A save period apart, however many passes ran: no more than the time allows.
  ASSERT_LE(double(n - 1), elapsedMs / 999.0) << elapsedMs << " ms";
  TDateTime previous = 0;
  for (int64_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    TSampleRecord r;
    ASSERT_TRUE(file.Read(i, &r));
    ASSERT_EQ(served.count(r.SampleTime), 1u);
    const TSampleRecord& e = served[r.SampleTime];
    EXPECT_EQ(std::vector<int16_t>(r.B, r.B + 12), std::vector<int16_t>(e.B, e.B + 12));
    EXPECT_EQ(r.StatusWord, e.StatusWord);
    EXPECT_EQ(r.RunStart, device->RunStart);
    if (i > 0) {
      EXPECT_GE(r.SampleTime - previous, kOneSecond * 0.999) << "a save period apart";
      EXPECT_LT(r.SampleTime - previous, kOneSecond * 1.5);
    }
    previous = r.SampleTime;
  }
}

}  // namespace
}  // namespace scopera

namespace scopera {
namespace {

TEST(SampleReindex, NewSizeSortsAndCutsEveryFile) {
  testing::LinkRig rig;
  rig.Controller->Connect();
  ASSERT_TRUE(rig.Controller->Active);
  auto write = [&](int address, std::vector<double> times) {
    QByteArray bytes;
    for (double t : times) {
      TSampleRecord r;
      r.SampleTime = t;
      bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    rig.Home.WriteFile(QString("Monitoring/device_%1.irm").arg(address), bytes);
    TKVRDevice* device = rig.Controller->AddDevice(address);
    device->OpenSampleFile(MonitoringDir() + QString("device_%1.irm").arg(address));
    return device;
  };
  std::vector<double> many;
  for (int t = 1; t <= 500; ++t) many.push_back(t);
  std::vector<double> wrapped = {6, 7, 8, 1, 2, 3, 4, 5};
  TKVRDevice* big = write(1, many);
  TKVRDevice* turned = write(2, wrapped);
  TKVRDevice* small = write(3, {1, 2, 3});
  ASSERT_EQ(turned->FirstRecPos, 3);

  QString error;
  ASSERT_TRUE(ReindexSampleFiles(*rig.Controller, 100, &error)) << error.toStdString();
  EXPECT_EQ(big->RecCount, 99) << "the limit minus one, the oldest ones";
  EXPECT_EQ(turned->FirstRecPos, 0) << "a wrapped file is put in order";
  EXPECT_EQ(turned->RecCount, 8);
  EXPECT_EQ(small->RecCount, 3);
  EXPECT_EQ(rig.Controller->FileSize, 100);
  EXPECT_EQ(rig.Cfg.ReadInteger("System", "FileSize", 0), 100);
  EXPECT_TRUE(rig.Controller->Active) << "polling resumes";
  TRecordFile file;
  ASSERT_TRUE(file.OpenRead(MonitoringDir() + "device_1.irm"));
  TDateTime last = 0;
  ASSERT_TRUE(file.ReadTime(98, &last));
  EXPECT_EQ(last, 99);
}

}  // namespace
}  // namespace scopera

namespace scopera {
namespace {

// The link polls on while the files are rewritten: a device's samples wait in memory from the
// moment its file is taken in hand until the new size is stored, and then follow the records
// it kept; the device whose turn has not come records as before. Progress is told per device.
TEST(SampleReindex, PollingGoesOnWhileFilesAreRewritten) {  // #27
  testing::LinkRig rig;
  rig.Cfg.WriteInteger("Communication", "rsPullDelay", 10);
  rig.Controller->LoadConfig();
  for (int address : {4, 7}) {
    rig.Bus.Add(address, 23, 23);
    QByteArray bytes;
    for (int t = 1; t <= 20; ++t) {
      TSampleRecord r;
      r.SampleTime = t;
      bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    rig.Home.WriteFile(QString("Monitoring/device_%1.irm").arg(address), bytes);
    rig.Controller->QueueIdentify(address);
  }
  std::map<int, std::vector<TDateTime>> held, written;
  rig.Controller->OnSampleRecorded = [&](TKVRDevice* device) {
    auto& list = device->FileState == fsChecking ? held : written;
    list[device->Address].push_back(device->Sample.SampleTime);
  };
  rig.Controller->Connect();
  ASSERT_TRUE(PumpUntil([&] { return written[4].size() >= 1 && written[7].size() >= 1; }, 20000));
  TKVRDevice* first = rig.Controller->FindDevice(4);
  TKVRDevice* second = rig.Controller->FindDevice(7);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const int order = rig.Controller->Device(0) == first ? 4 : 7;  // the list's order
  const int later = order == 4 ? 7 : 4;

  // The first file's sort is held at its flush until its device has had samples wait and the
  // other device has recorded more.
  testing::GatedSync gate;
  QTimer watch;
  size_t laterBefore = 0;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (gate.Holding() && held[order].size() >= 2 && written[later].size() >= laterBefore + 2)
      gate.Open();
  });
  watch.start(10);
  std::vector<std::tuple<int, int, int, bool>> seen;  // done, count, address, active
  QString error;
  ASSERT_TRUE(ReindexSampleFiles(*rig.Controller, 10, &error,
                                 [&](int done, int count, const TKVRDevice* device) {
                                   if (done == 0) laterBefore = written[later].size();
                                   seen.emplace_back(done, count, device ? device->Address : -1,
                                                     rig.Controller->Active);
                                 }))
      << error.toStdString();
  watch.stop();
  const std::vector<std::tuple<int, int, int, bool>> expected = {
      {0, 2, order, true}, {1, 2, later, true}, {2, 2, -1, true}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(rig.Controller->FileSize, 10);
  EXPECT_TRUE(rig.Controller->Active) << "never off";

  for (TKVRDevice* device : {first, second}) {
    SCOPED_TRACE(device->Address);
    EXPECT_EQ(device->FileState, fsIdle);
    const TSampleRead read = device->ReadSampleRange(0, 20);
    std::vector<double> times;
    for (const auto& r : read.Samples) times.push_back(r.SampleTime);
    ASSERT_EQ(times.size(), std::min<size_t>(10, 9 + held[device->Address].size()))
        << "cut to nine, then the samples that waited";
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    for (TDateTime t : held[device->Address])
      EXPECT_NE(std::find(times.begin(), times.end(), t), times.end()) << "a sample that waited";
    // What is not a sample that waited is one of the oldest records kept.
    for (double t : times) {
      const auto& waited = held[device->Address];
      if (std::find(waited.begin(), waited.end(), t) == waited.end()) {
        EXPECT_LE(t, 9);
      }
    }
  }
  EXPECT_GE(held[order].size(), 2u);
}

}  // namespace
}  // namespace scopera
