// The export of a period: the first record through the search, the same lines as the whole
// export, off the window's thread, and nothing left behind by a cancelled or failed export.

#include "devices/period_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <vector>

#include "devices/device.h"
#include "devices/sample_export.h"
#include "devices/sample_record.h"
#include "link/controller.h"
#include "platform/message_pump.h"
#include "support/link_rig.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::LinkRig;

// 5 March 2024 is day 45356 counted from 30 December 1899; samples are ten seconds apart.
constexpr double kMarch5 = 45356;
constexpr double kStep = 10.0 / 86400;
constexpr int kRecords = 10000;

TDateTime TimeOf(int record) { return kMarch5 + record * kStep; }

class PeriodExport : public ::testing::Test {
 protected:
  PeriodExport() : device(*rig.Controller->AddDevice(5)) {
    QDir().mkpath(rig.Controller->SampleFolder);
    device.SetRegisterCounts(3, 2, 0, 1, 0, 0, 1);
    device.SetModel(240);
  }

  // Records 0 ... count-1 at TimeOf(i), with values that tell them apart, stored from physical
  // position `rotate` on (a full file whose oldest record is not the first), then opened as
  // the station opens a sample file.
  void Write(int count, int rotate = 0) {
    std::vector<TSampleRecord> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      TSampleRecord& record = records[size_t((i + rotate) % count)];
      record.SampleTime = TimeOf(i);
      record.B[0] = int16_t(i % 1000 - 300);
      record.B[1] = int16_t(i % 7);
      record.B[2] = int16_t(i % 900);
      record.X[0] = int16_t(-i % 1000);
      record.X[1] = int16_t(i / 3);
      record.P[0] = int16_t(i % 1001);
      record.Y[0] = int16_t(i % 555);
    }
    QFile file(SamplePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const qint64 bytes = qint64(records.size() * sizeof(TSampleRecord));
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(records.data()), bytes), bytes);
    file.close();
    rig.Controller->FileSize = count;
    device.OpenSampleFile(SamplePath());
    ASSERT_EQ(device.RecCount, count);
  }
  QString SamplePath() const { return rig.Controller->SampleFolder + "device_5.irm"; }
  QString Output() const { return rig.Home.Path("zakres.csv"); }

  // The lines of the whole export, header first.
  QList<QByteArray> WholeExport() {
    EXPECT_TRUE(ExportCsv(device));
    return Lines(rig.Home.ReadFile("Monitoring/device_5.csv"));
  }
  static QList<QByteArray> Lines(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }
  TPeriodExport::TResult Run(TPeriodExport& exporter) {
    bool finished = false;
    QObject::connect(&exporter, &TPeriodExport::Finished, [&finished] { finished = true; });
    exporter.Start();
    EXPECT_TRUE(PumpUntil([&] { return finished; }, 60000));
    return exporter.Result();
  }

  LinkRig rig;
  testing::LocaleGuard polish{testing::Polish()};
  TKVRDevice& device;
};

// The lines of records first ... last (by number) as the whole export wrote them.
QList<QByteArray> Expected(const QList<QByteArray>& whole, const std::vector<int>& physicalOf,
                           int first, int last) {
  QList<QByteArray> lines{whole[0]};
  for (int i = first; i <= last; ++i) lines << whole[1 + physicalOf[size_t(i)]];
  return lines;
}

TEST_F(PeriodExport, LinesEqualThoseOfTheWholeExport) {  // #17
  Write(kRecords);
  const QList<QByteArray> whole = WholeExport();
  ASSERT_EQ(whole.size(), kRecords + 1);
  std::vector<int> physicalOf(static_cast<size_t>(kRecords));
  for (int i = 0; i < kRecords; ++i) physicalOf[size_t(i)] = i;
  const double half = kStep / 2;
  struct Case {
    const char* name;
    TDateTime from, to;
    int first, last;  // the records in the period, by number; last < first: none
  } cases[] = {
      {"a period inside the file", TimeOf(1234) - half, TimeOf(5678) + half, 1234, 5678},
      {"bounds on sample times are included", TimeOf(100), TimeOf(200), 100, 200},
      {"from before the first sample", kMarch5 - 5, TimeOf(9), 0, 9},
      {"to after the last sample", TimeOf(9990), kMarch5 + 30, 9990, 9999},
      {"the whole file", kMarch5 - 1, kMarch5 + 2, 0, 9999},
      {"one sample", TimeOf(4321) - half, TimeOf(4321) + half, 4321, 4321},
      {"between two samples", TimeOf(50) + half / 2, TimeOf(50) + half, 1, 0},
      {"after the last sample", kMarch5 + 10, kMarch5 + 11, 1, 0},
      {"before the first sample", kMarch5 - 3, kMarch5 - 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPeriodExport exporter(device, c.from, c.to, Output());
    ASSERT_EQ(Run(exporter), TPeriodExport::TResult::Done) << exporter.Error().toStdString();
    const QList<QByteArray> lines = Lines(rig.Home.ReadFile("zakres.csv"));
    EXPECT_EQ(lines, Expected(whole, physicalOf, c.first, c.last));
    EXPECT_EQ(exporter.Written(), std::max(0, c.last - c.first + 1));
    EXPECT_EQ(exporter.Progress(), 1000);
  }
}

// A full file wraps: the oldest record is in its middle. The period is written oldest first,
// across the physical end of the file.
TEST_F(PeriodExport, AWrappedFileIsWrittenInTimeOrder) {  // #17
  const int rotate = 3000;
  Write(kRecords, rotate);
  ASSERT_EQ(device.FirstRecPos, rotate);
  const QList<QByteArray> whole = WholeExport();
  std::vector<int> physicalOf(static_cast<size_t>(kRecords));
  for (int i = 0; i < kRecords; ++i) physicalOf[size_t(i)] = (i + rotate) % kRecords;
  TPeriodExport exporter(device, TimeOf(6990), TimeOf(7010), Output());
  ASSERT_EQ(Run(exporter), TPeriodExport::TResult::Done);
  EXPECT_EQ(Lines(rig.Home.ReadFile("zakres.csv")), Expected(whole, physicalOf, 6990, 7010));
}

// A file the device never opened is read whole, every record tested.
TEST_F(PeriodExport, AFileTheDeviceHasNotOpenedIsReadWhole) {  // #17
  Write(500);
  const QList<QByteArray> whole = WholeExport();
  TKVRDevice other(5, rig.Controller.get());  // the same file, never opened
  other.SetRegisterCounts(3, 2, 0, 1, 0, 0, 1);
  other.SetModel(240);
  TPeriodExport exporter(other, TimeOf(10), TimeOf(20), Output());
  ASSERT_EQ(Run(exporter), TPeriodExport::TResult::Done);
  std::vector<int> physicalOf(static_cast<size_t>(500));
  for (int i = 0; i < 500; ++i) physicalOf[size_t(i)] = i;
  EXPECT_EQ(Lines(rig.Home.ReadFile("zakres.csv")), Expected(whole, physicalOf, 10, 20));
}

TEST_F(PeriodExport, ACancelledExportLeavesNoFile) {  // #17
  Write(kRecords);
  const QStringList before = QDir(rig.Home.Path()).entryList(QDir::Files | QDir::Hidden);
  // The writing is held after its first block, the operator cancels, and the writing goes on.
  std::atomic<bool> cancelled{false};
  TPeriodExport exporter(device, kMarch5 - 1, kMarch5 + 2, Output());
  bool targetMidway = true;
  exporter.AfterBlock = [&] {
    if (cancelled.exchange(true)) return;
    targetMidway = QFileInfo::exists(Output());
    exporter.Cancel();
  };
  EXPECT_EQ(Run(exporter), TPeriodExport::TResult::Cancelled);
  EXPECT_FALSE(targetMidway) << "no part of the text under the target's name while it runs";
  EXPECT_EQ(QDir(rig.Home.Path()).entryList(QDir::Files | QDir::Hidden), before)
      << "nothing left behind";
  EXPECT_LT(exporter.Written(), kRecords);
}

TEST_F(PeriodExport, ACancelledExportKeepsAnOlderFileOfThatName) {  // #17
  Write(kRecords);
  rig.Home.WriteFile("zakres.csv", "poprzedni eksport\r\n");
  TPeriodExport exporter(device, kMarch5 - 1, kMarch5 + 2, Output());
  exporter.AfterBlock = [&exporter] { exporter.Cancel(); };
  EXPECT_EQ(Run(exporter), TPeriodExport::TResult::Cancelled);
  EXPECT_EQ(rig.Home.ReadFile("zakres.csv"), "poprzedni eksport\r\n");
}

TEST_F(PeriodExport, FailuresNameTheFileAndLeaveNothing) {  // #17
  struct Case {
    const char* name;
    QString output;
    bool sampleFile;
    TPeriodExport::TResult result;
    const char* errorNames;  // a part of the error text; empty: no error text
  } cases[] = {
      {"no sample file", "zakres.csv", false, TPeriodExport::TResult::NoSampleFile, ""},
      {"a folder that is not there", "brak/zakres.csv", true, TPeriodExport::TResult::Failed,
       "zakres.csv"},
      {"the sample file itself", "Monitoring/device_5.irm", true, TPeriodExport::TResult::Failed,
       "device_5.irm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(SamplePath());
    if (c.sampleFile) Write(100);
    const QByteArray samples = rig.Home.ReadFile("Monitoring/device_5.irm");
    TPeriodExport exporter(device, kMarch5 - 1, kMarch5 + 2, rig.Home.Path(c.output));
    EXPECT_EQ(Run(exporter), c.result);
    if (*c.errorNames) {
      EXPECT_TRUE(exporter.Error().contains(c.errorNames)) << exporter.Error().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(rig.Home.Path("zakres.csv")));
    EXPECT_EQ(rig.Home.ReadFile("Monitoring/device_5.irm"), samples) << "the samples stay";
  }
}

// The export runs beside the window: the window's thread goes on while the writing runs.
TEST_F(PeriodExport, TheWindowsThreadGoesOnMeanwhile) {  // #17
  Write(kRecords);
  TPeriodExport exporter(device, kMarch5 - 1, kMarch5 + 2, Output());
  std::atomic<bool> release{false};
  exporter.AfterBlock = [&release] {
    while (!release) QThread::yieldCurrentThread();
  };
  bool finished = false;
  QObject::connect(&exporter, &TPeriodExport::Finished, [&finished] { finished = true; });
  ASSERT_TRUE(exporter.Start());
  // The writing is held; events still run here.
  bool timerRan = false;
  QTimer::singleShot(0, [&timerRan] { timerRan = true; });
  EXPECT_TRUE(PumpUntil([&] { return timerRan; }, 5000));
  EXPECT_FALSE(finished);
  EXPECT_EQ(exporter.Result(), TPeriodExport::TResult::Running);
  release = true;
  EXPECT_TRUE(PumpUntil([&] { return finished; }, 60000));
  EXPECT_EQ(exporter.Result(), TPeriodExport::TResult::Done);
}

}  // namespace
}  // namespace scopera
