// The demo's history: sample files written from the plant, readable by the station, ending at
// the values the controllers start with.

#include "sim_history.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <set>

#include "devices/device.h"
#include "devices/record_file.h"
#include "plant_config.h"
#include "sim_plant.h"
#include "support/temp_home.h"

namespace kvrsim {
namespace {

using scopera::TDateTime;
using scopera::TKVRDevice;
using scopera::TRecordFile;
using scopera::TSampleRecord;

// Checks the simulator's history writer against three readers: the raw record file, the station's
// device class and a live plant built from the same seed. The fixture writes files for a
// two-controller plant into a temporary home, and the tests then compare record counts, times,
// runs and alarm words. A fixed seed and a fixed end time make the expected values repeatable. The
// last test runs the simulator program itself and checks its output, file size and exit codes.
constexpr uint32_t kSeed = 77;
constexpr TDateTime kEnd = 46000.5;

// Two controllers that differ on purpose: address 1 has a fixed first B value and no alarm
// settings, address 3 has alarm bits and leaves its B values to the seed. Tests tell the two apart
// by these settings.
TPlantConfig Plant() {
  TPlantConfig config;
  QString error;
  TPlantDevice quiet = *ParseDeviceSpec("1:23:31", &error);
  quiet.B[0] = 215;
  TPlantDevice alarming = *ParseDeviceSpec("3:240:31", &error);
  alarming.AlarmAfter = 60;
  alarming.AlarmBits = 0x201;
  config.Devices = {quiet, alarming};
  return config;
}

// Failures are reported with EXPECT because ASSERT cannot be used in a function that returns a
// value. A caller therefore gets a vector even after a failed open and has to check its size.
std::vector<TSampleRecord> ReadAll(const QString& path) {
  TRecordFile file;
  EXPECT_TRUE(file.OpenRead(path));
  // A negative count is raised to 0 first, since as a size_t it would ask for an enormous vector.
  std::vector<TSampleRecord> records(size_t(std::max<int64_t>(file.Count(), 0)));
  if (!records.empty()) {
    EXPECT_TRUE(file.ReadMany(0, int64_t(records.size()), records.data()));
  }
  return records;
}

class History : public ::testing::Test {
 protected:
  // Writes the history of the whole plant and leaves the paths of the files made in `written`.
  // Returns what WriteHistory returned, so a test can stop there with ASSERT_TRUE.
  bool Write(int days, int period) {
    THistoryOptions options;
    options.Days = days;
    options.PeriodSeconds = period;
    options.End = kEnd;
    options.Seed = kSeed;
    // A new plant for each call, built from the same config and seed as the live one it is later
    // compared with. A plant that had already been used might no longer hold its starting values.
    TSimPlant plant(config, kSeed);
    QString error;
    const bool ok = WriteHistory(plant, config, folder(), options, &written, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return ok;
  }
  QString folder() const { return home.Path("Monitoring"); }

  scopera::testing::TempHome home;
  TPlantConfig config = Plant();
  QStringList written;
};

TEST_F(History, EndsWithTheValuesTheControllersStartWith) {  // #15
  ASSERT_TRUE(Write(2, 60));
  ASSERT_EQ(written.size(), 2);
  // Built after the history was written and from its own seed, so it shares no state with the
  // plant that produced the files.
  TSimPlant live(config, kSeed);  // what the simulator serves with the same seed
  for (int address : {1, 3}) {
    SCOPED_TRACE(address);
    const std::vector<TSampleRecord> records =
        ReadAll(folder() + QString("/device_%1.irm").arg(address));
    // 2 days of 1440 minutes give 2880 records; a pause in the recording would make it fewer.
    ASSERT_EQ(records.size(), 2u * 1440);  // no time off in the last two days
    const TSampleRecord& newest = records.back();
    const TSimValues& start = live.Find(address)->Values();
    const TSimCounts& counts = live.Find(address)->Counts();
    EXPECT_DOUBLE_EQ(newest.SampleTime, kEnd);
    // The loops stop at the counts of the controller's own inputs and outputs, so array places
    // that this model does not use are not compared.
    for (int i = 0; i < counts.InB; ++i) EXPECT_EQ(newest.B[i], start.B[i]);
    for (int i = 0; i < counts.InX; ++i) EXPECT_EQ(newest.X[i], start.X[i]);
    for (int i = 0; i < counts.OutP; ++i) EXPECT_EQ(newest.P[i], start.P[i]);
    for (int i = 0; i < counts.OutY; ++i) EXPECT_EQ(newest.Y[i], start.Y[i]);
    EXPECT_EQ(newest.OutBits, start.OutBits);
    EXPECT_EQ(newest.InBits, start.InBits);
    EXPECT_EQ(newest.StatusWord, start.StatusWord);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(newest.SV[i], start.SetValues[i]);
    // One a minute, oldest first, in one run; values in the controllers' ranges.
    for (size_t k = 1; k < records.size(); ++k) {
      // Times are in days, so a minute is 1/1440 and the factor 86400 turns it into 60 seconds.
      // Near 46000 a double resolves less than a microsecond, well inside the tolerance of a
      // millisecond.
      ASSERT_NEAR((records[k].SampleTime - records[k - 1].SampleTime) * 86400, 60, 1e-3);
      ASSERT_EQ(records[k].RunStart, records.front().SampleTime);
      for (int i = 0; i < counts.InB; ++i) {
        ASSERT_GE(records[k].B[i], -200);
        ASSERT_LE(records[k].B[i], 700);
      }
    }
    // Address 1 must end at the 215 set in Plant(), and address 3 must not, which shows that the
    // setting reached its own controller alone.
    EXPECT_EQ(newest.B[0] == 215, address == 1);
  }
}

// Samples are a minute apart here, so counting samples with an alarm word is the same as counting
// minutes in alarm.
TEST_F(History, OnlyAControllerWithAlarmBitsHasAlarmPeriods) {  // #15
  ASSERT_TRUE(Write(3, 60));
  int inAlarm[2] = {0, 0};
  for (int d = 0; d < 2; ++d) {
    const int address = d == 0 ? 1 : 3;
    for (const TSampleRecord& r : ReadAll(folder() + QString("/device_%1.irm").arg(address))) {
      if (r.AlarmWord == 0) continue;
      ++inAlarm[d];
      EXPECT_EQ(r.AlarmWord, 0x201u);
    }
  }
  EXPECT_EQ(inAlarm[0], 0);
  // One period of 20 to 90 minutes a day, none in the newest hour.
  EXPECT_GE(inAlarm[1], 2 * 20);
  // At most 90 minutes on each of the 3 days makes 270. The lower bound of 40 asks for two of the
  // shortest periods, so one day may go without.
  EXPECT_LE(inAlarm[1], 3 * 90);
}

// At one sample every 10 seconds a full day is 8640 records and a full week 60480. Two pauses in
// the recording split it into three runs, told apart by their RunStart.
TEST_F(History, AWeekHasThreeRunsAndTheStationOpensIt) {  // #15
  ASSERT_TRUE(Write(7, 10));
  const QString path = folder() + "/device_1.irm";
  const std::vector<TSampleRecord> records = ReadAll(path);
  std::set<TDateTime> runs;
  for (const TSampleRecord& r : records) runs.insert(r.RunStart);
  EXPECT_EQ(runs.size(), 3u);
  EXPECT_LT(records.size(), 7u * 8640);
  // 40 minutes and 2 hours are 160 minutes, or 960 samples. The bound allows 3240 missing, nine
  // hours' worth, so the exact length of the pauses can vary with the seed.
  EXPECT_GT(records.size(), 7u * 8640 - 3 * 360 * 3);  // off for about 40 minutes and 2 hours

  TKVRDevice device(1, nullptr);
  device.OpenSampleFile(path);
  // The station's own reader must find the same records as TRecordFile did, starting at position
  // 0.
  EXPECT_EQ(device.RecCount, int(records.size()));
  EXPECT_EQ(device.FirstRecPos, 0);
  EXPECT_DOUBLE_EQ(device.FirstRecTime, records.front().SampleTime);
  // A chart of the last day, a sample a minute at most: the last day has no gap.
  const auto read = device.ReadSamplesByTime(kEnd - 1, kEnd, 1.0 / 1440);
  // A step of a whole minute would give about 1440 samples. 86400 / 70 is 1234, the number left if
  // each step ran one 10-second record over the minute.
  EXPECT_GT(read.Samples.size(), 86400u / 70);
}

TEST_F(History, AFileAlreadyThereIsLeftAlone) {  // #15
  QDir().mkpath(folder());
  QFile existing(folder() + "/device_3.irm");
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("kept");
  // Closing flushes the four bytes to disk before the history writer looks at the folder.
  existing.close();
  ASSERT_TRUE(Write(1, 60));
  // A skipped file is not an error: Write still succeeds, and only the file really made is listed.
  EXPECT_EQ(written, QStringList{folder() + "/device_1.irm"});
  EXPECT_EQ(QFileInfo(folder() + "/device_3.irm").size(), 4);
}

TEST(HistoryProgram, WritesTheFilesAndLeaves) {  // #15
  QTemporaryDir dir;
  QProcess sim;
  sim.start(KVR_SIM_PATH, {"--history", dir.path(), "--device", "4:110:12", "--seed", "9",
                           "--history-days", "1", "--history-period", "30"});
  ASSERT_TRUE(sim.waitForFinished(30000));
  EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();
  EXPECT_EQ(QString::fromLocal8Bit(sim.readAllStandardOutput()).trimmed(),
            "history " + dir.path() + "/device_4.irm");
  // One day at 30 seconds is 2880 records of 152 bytes each, 437760 bytes in all, with nothing
  // before or after them.
  EXPECT_EQ(QFileInfo(dir.path() + "/device_4.irm").size(), 2880 * 152);

  // --history writes files and leaves while --pty serves a line, so the two together are refused
  // with exit code 2, as is a history of 0 days.
  sim.start(KVR_SIM_PATH, {"--history", dir.path(), "--pty", dir.path() + "/link"});
  ASSERT_TRUE(sim.waitForFinished(30000));
  EXPECT_EQ(sim.exitCode(), 2);
  sim.start(KVR_SIM_PATH, {"--history", dir.path(), "--history-days", "0"});
  ASSERT_TRUE(sim.waitForFinished(30000));
  EXPECT_EQ(sim.exitCode(), 2);
}

}  // namespace
}  // namespace kvrsim
