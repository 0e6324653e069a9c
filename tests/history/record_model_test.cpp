// The model under the history views: a file of records read from its end on a thread of its
// own, newest first, folded, filtered, followed as it grows.

#include "history/record_model.h"

#include <gtest/gtest.h>

#include <QFile>
#include <memory>

#include "alarms/alarm_log.h"
#include "history/alarm_history_format.h"
#include "history/alarm_log_format.h"
#include "history/alarm_log_text.h"
#include "history/journal_format.h"
#include "platform/message_pump.h"
#include "platform/text_codec.h"
#include "support/temp_home.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::AlarmBlock;
using testing::LocaleGuard;
using testing::Polish;
using testing::PolishTime;
using testing::ResetBlock;

constexpr int kWait = 60000;  // a bound for a hung test, not a speed requirement

QString Cell(TRecordModel& model, int64_t row, int column) {
  return model.Row(row).Cells.value(column);
}

bool Complete(TRecordModel& model) {
  return PumpUntil([&model] { return model.Complete(); }, kWait);
}

void Append(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

class AlarmLogModel : public ::testing::Test {
 protected:
  AlarmLogModel()
      : locale(Polish()),
        model(std::make_shared<TAlarmLogFormat>(Polish())),
        path(home.Path("Alarm.log")) {}

  // Device 2 in alarm at 14:00:00, device 6 silent for 100 polls from 14:00:01 to 14:01:40,
  // device 2 in another alarm at 14:02:00.
  QByteArray SilentBetweenTwoAlarms() {
    QByteArray log = AlarmBlock(PolishTime(0), "Jan", "Wentylacja lakierni", 2, true, 513);
    for (int i = 1; i <= 100; ++i)
      log += AlarmBlock(PolishTime(i), "Jan", "Serwerownia", 6, false, 0, 32, 20);
    log += AlarmBlock(PolishTime(120), "", "Wentylacja lakierni", 2, true, 1);
    return log;
  }

  testing::TempHome home;
  LocaleGuard locale;
  TRecordModel model;
  QString path;
};

TEST_F(AlarmLogModel, NewestFirstWithTheSilentRunFoldedIntoOneRow) {  // #20
  home.WriteFile("Alarm.log", SilentBetweenTwoAlarms());
  ASSERT_TRUE(model.OpenFile(path));
  ASSERT_TRUE(Complete(model));
  EXPECT_EQ(model.RecordCount(), 102);
  ASSERT_EQ(model.RowCount(), 3);
  EXPECT_EQ(model.Row(0).Cells,
            (QStringList{"15.12.2026 14:02:00", "Wentylacja lakierni (adres 2)", "", "Tak", "1",
                         "Alarm przeciwzamarzaniowy nagrzewnic"}));
  EXPECT_EQ(
      model.Row(1).Cells,
      (QStringList{"15.12.2026 14:01:40", "Serwerownia (adres 6)", "Jan", "Nie", "0",
                   "nie odpowiada od 14:00:01 do 14:01:40 (100 razy)"}));
  EXPECT_EQ(model.GroupSize(1), 100);
  EXPECT_EQ(model.Row(2).Cells,
            (QStringList{"15.12.2026 14:00:00", "Wentylacja lakierni (adres 2)", "Jan", "Tak",
                         "513", "Alarm przeciwzamarzaniowy nagrzewnic, Zabrudzenie filtrów"}));
  EXPECT_EQ(model.GroupSize(0), 1);
  EXPECT_EQ(model.GroupSize(2), 1);

  // Expanded, the row shows its hundred polls below it, newest first.
  model.SetExpanded(1, true);
  ASSERT_TRUE(PumpUntil([this] { return model.RowCount() == 103; }, kWait));
  EXPECT_TRUE(model.IsExpanded(1));
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(model.Level(2 + i), 1);
    EXPECT_EQ(Cell(model, 2 + i, 0), PolishTime(100 - i));
    EXPECT_EQ(Cell(model, 2 + i, 5), "nie odpowiada");
  }
  EXPECT_EQ(Cell(model, 102, 0), PolishTime(0));
  model.SetExpanded(1, false);
  EXPECT_EQ(model.RowCount(), 3);
}

// The demo's controller falls silent for 15 s every 45 s: each time it answers again its records
// stop coming, and the next silence is a run of its own.
TEST_F(AlarmLogModel, ASilenceAfterTheDeviceAnsweredAgainIsARunOfItsOwn) {  // #20
  QByteArray log;
  for (int i = 0; i < 12; ++i)
    log += AlarmBlock(PolishTime(i + i / 3), "", "Serwerownia", 6, false, 0);  // 0 1 2 4 5 6 8...
  for (int i = 0; i < 12; ++i)
    log += AlarmBlock(PolishTime(45 + i), "", "Serwerownia", 6, false, 0);
  // A day later, the same state again.
  log += AlarmBlock("16.12.2026 09:00:00", "", "Serwerownia", 6, false, 0);
  log += AlarmBlock("16.12.2026 09:00:50", "", "Serwerownia", 6, false, 0);
  home.WriteFile("Alarm.log", log);
  ASSERT_TRUE(model.OpenFile(path));
  ASSERT_TRUE(Complete(model));
  ASSERT_EQ(model.RowCount(), 3);
  EXPECT_EQ(Cell(model, 0, 5), "nie odpowiada od 09:00:00 do 09:00:50 (2 razy)")
      << "the second record of a run may come up to a minute after the first";
  EXPECT_EQ(Cell(model, 1, 5), "nie odpowiada od 14:00:45 do 14:00:56 (12 razy)");
  EXPECT_EQ(Cell(model, 2, 5), "nie odpowiada od 14:00:00 do 14:00:14 (12 razy)");
  EXPECT_EQ(Cell(model, 2, 0), PolishTime(14));

  // Appended: a poll a second later continues the newest run; one after a pause starts anew.
  Append(path, AlarmBlock("16.12.2026 09:00:51", "", "Serwerownia", 6, false, 0));
  ASSERT_TRUE(PumpUntil([this] { return model.GroupSize(0) == 3; }, kWait));
  Append(path, AlarmBlock("16.12.2026 09:05:00", "", "Serwerownia", 6, false, 0));
  ASSERT_TRUE(PumpUntil([this] { return model.RowCount() == 4; }, kWait));
  EXPECT_EQ(model.GroupSize(0), 1);
  EXPECT_EQ(Cell(model, 1, 5), "nie odpowiada od 09:00:00 do 09:00:51 (3 razy)");
}

// A large plant polls the device every 8 s and each poll writes two records in one second: the
// run goes on at that pace, and a record more than a minute later starts another.
TEST_F(AlarmLogModel, ARunKeepsThePaceOfItsPollsWrittenInPairs) {  // #20
  QByteArray log;
  for (int poll = 0; poll < 6; ++poll)
    for (int twice = 0; twice < 2; ++twice)
      log += AlarmBlock(PolishTime(poll * 8), "", "Serwerownia", 6, false, 0);
  log += AlarmBlock(PolishTime(40 + 70), "", "Serwerownia", 6, false, 0);  // silent again
  home.WriteFile("Alarm.log", log);
  ASSERT_TRUE(model.OpenFile(path));
  ASSERT_TRUE(Complete(model));
  ASSERT_EQ(model.RowCount(), 2);
  EXPECT_EQ(model.GroupSize(0), 1);
  EXPECT_EQ(Cell(model, 1, 5), "nie odpowiada od 14:00:00 do 14:00:40 (12 razy)");
}

// A run over midnight names both days.
TEST_F(AlarmLogModel, ARunOverMidnightNamesBothDays) {  // #20
  home.WriteFile("Alarm.log",
                 AlarmBlock("15.12.2026 23:59:59", "", "Serwerownia", 6, false, 0) +
                     AlarmBlock("16.12.2026 00:00:01", "", "Serwerownia", 6, false, 0));
  ASSERT_TRUE(model.OpenFile(path));
  ASSERT_TRUE(Complete(model));
  ASSERT_EQ(model.RowCount(), 1);
  EXPECT_EQ(Cell(model, 0, 5),
            "nie odpowiada od 15.12.2026 23:59:59 do 16.12.2026 00:00:01 (2 razy)");
}

TEST_F(AlarmLogModel, OnlyAlarmsHidesTheUnansweredPolls) {  // #20
  home.WriteFile("Alarm.log", SilentBetweenTwoAlarms() +
                                  ResetBlock(PolishTime(130), "Jan", "Serwerownia", 6, 0, 0));
  ASSERT_TRUE(model.OpenFile(path));
  TRecordFilter filter;
  filter.OnlyAlarms = true;
  model.SetFilter(filter);
  ASSERT_TRUE(Complete(model));
  ASSERT_EQ(model.RowCount(), 3);
  EXPECT_EQ(Cell(model, 0, 5), "Ręczny reset alarmów (kod resetu 0)");
  EXPECT_EQ(Cell(model, 1, 0), PolishTime(120));
  EXPECT_EQ(Cell(model, 2, 0), PolishTime(0));
}

TEST_F(AlarmLogModel, FiltersByDeviceAndPeriod) {  // #20
  home.WriteFile("Alarm.log", SilentBetweenTwoAlarms());
  ASSERT_TRUE(model.OpenFile(path));
  ASSERT_TRUE(Complete(model));
  const QList<QPair<int32_t, QString>> devices = model.Devices();
  ASSERT_EQ(devices.size(), 2);
  EXPECT_EQ(devices[0], (QPair<int32_t, QString>{2, "Wentylacja lakierni (adres 2)"}));
  EXPECT_EQ(devices[1], (QPair<int32_t, QString>{6, "Serwerownia (adres 6)"}));

  TRecordFilter device;
  device.Device = 2;
  model.SetFilter(device);
  ASSERT_TRUE(Complete(model));
  ASSERT_EQ(model.RowCount(), 2);
  EXPECT_EQ(Cell(model, 0, 0), PolishTime(120));
  EXPECT_EQ(Cell(model, 1, 0), PolishTime(0));

  // 14:00:30 to 14:01:00: thirty-one of the silent polls, still folded into one row.
  TRecordFilter period;
  period.From = MakeStamp(2026, 12, 15, 14, 0, 30);
  period.To = MakeStamp(2026, 12, 15, 14, 1, 0);
  model.SetFilter(period);
  ASSERT_TRUE(Complete(model));
  ASSERT_EQ(model.RowCount(), 1);
  EXPECT_EQ(model.GroupSize(0), 31);
  EXPECT_EQ(Cell(model, 0, 5),
            "nie odpowiada od 14:00:30 do 14:01:00 (31 razy)");
}

TEST_F(AlarmLogModel, AppendedRecordsAppearWhileOpen) {  // #20
  // Device 6 silent from 14:00:01 to 14:01:40, device 2 in alarm at its start and at its end.
  QByteArray log = AlarmBlock(PolishTime(0), "Jan", "Wentylacja lakierni", 2, true, 513);
  for (int i = 1; i <= 100; ++i)
    log += AlarmBlock(PolishTime(i), "Jan", "Serwerownia", 6, false, 0, 32, 20);
  log += AlarmBlock(PolishTime(100), "", "Wentylacja lakierni", 2, true, 1);
  home.WriteFile("Alarm.log", log);
  ASSERT_TRUE(model.OpenFile(path));
  ASSERT_TRUE(Complete(model));
  ASSERT_EQ(model.RowCount(), 3);
  model.SetExpanded(1, true);
  ASSERT_TRUE(PumpUntil([this] { return model.RowCount() == 103; }, kWait));

  // A new alarm comes on top.
  Append(path, AlarmBlock(PolishTime(101), "Jan", "Centrala nawiewna 1", 1, true, 4));
  ASSERT_TRUE(PumpUntil([this] { return model.RowCount() == 104; }, kWait));
  EXPECT_EQ(Cell(model, 0, 0), PolishTime(101));
  EXPECT_EQ(Cell(model, 0, 1), "Centrala nawiewna 1 (adres 1)");
  EXPECT_EQ(model.RecordCount(), 103);

  // The silent controller's next poll: its run goes on, and its row comes up with its members.
  Append(path, AlarmBlock(PolishTime(102), "Jan", "Serwerownia", 6, false, 0, 32, 20));
  ASSERT_TRUE(PumpUntil([this] { return model.GroupSize(0) == 101; }, kWait));
  EXPECT_EQ(model.RowCount(), 105);
  EXPECT_EQ(Cell(model, 0, 5), "nie odpowiada od 14:00:01 do 14:01:42 (101 razy)");
  EXPECT_TRUE(model.IsExpanded(0));
  EXPECT_EQ(Cell(model, 1, 0), PolishTime(102));
  EXPECT_EQ(Cell(model, 101, 0), PolishTime(1));
  EXPECT_EQ(Cell(model, 102, 0), PolishTime(101));
  EXPECT_EQ(Cell(model, 103, 0), PolishTime(100));
  EXPECT_EQ(Cell(model, 104, 0), PolishTime(0));
}

// Bytes that are no block (a power loss's zeros, a torn write) between good blocks: shown as
// the text they are, the blocks around them as they were.
TEST_F(AlarmLogModel, ADamagedBlockInTheMiddleIsShownAsWhatItIs) {  // #20
  QByteArray log = AlarmBlock(PolishTime(0), "Jan", "Serwerownia", 6, true, 1);
  const int damagedAt = log.size();
  log += QByteArray(300, '\0') + "\r\n";
  log += QByteArray("\tAdr\xFF\x01s:\t\t6\r\n\tPod");  // a block cut short, no first line
  log += "\r\n";
  const int damagedEnd = log.size();
  log += AlarmBlock(PolishTime(5), "Jan", "Serwerownia", 6, true, 2);
  home.WriteFile("Alarm.log", log);
  ASSERT_TRUE(model.OpenFile(path));
  ASSERT_TRUE(Complete(model));
  ASSERT_EQ(model.RowCount(), 3);
  EXPECT_EQ(Cell(model, 0, 0), PolishTime(5));
  const TRecordRow damaged = model.Row(1);
  EXPECT_TRUE(damaged.Damaged);
  EXPECT_EQ(damaged.Cells.value(0), "");
  EXPECT_TRUE(damaged.Cells.value(5).startsWith("Uszkodzony wpis: "))
      << damaged.Cells.value(5).toStdString();
  EXPECT_TRUE(damaged.Cells.value(5).contains("Adr")) << damaged.Cells.value(5).toStdString();
  EXPECT_EQ(model.RecordBytes(1), log.mid(damagedAt, damagedEnd - damagedAt))
      << "the zeros and the cut block are one record: no line starts it";
  EXPECT_EQ(Cell(model, 2, 0), PolishTime(0));
  EXPECT_FALSE(model.Row(2).Damaged);
}

// The text view: Alarm.log line by line in file order, each line as the file has it.
TEST(AlarmLogText, LinesAreTheFileDecodedFromCodePage1250) {  // #20
  testing::TempHome home;
  QByteArray log;
  for (int i = 0; i < 500; ++i)
    log += AlarmBlock(PolishTime(i), "Zażółć gęślą jaźń", "Klimatyzacja piętro", 5, i % 2, i);
  log += QByteArray(
      "\x00\x01 linia bez ko\xF1"
      "ca\r\n\r\n",
      22);  // damaged, then empty
  log += AlarmBlock(PolishTime(999), "", "Serwerownia", 6, false, 0);
  log += "ostatnia linia bez CR LF";
  home.WriteFile("Alarm.log", log);
  TRecordModel model(std::make_shared<TTextLineFormat>());
  model.SetAscending(true);
  ASSERT_TRUE(model.OpenFile(home.Path("Alarm.log")));
  ASSERT_TRUE(Complete(model));
  QByteArray joined;
  QStringList lines;
  for (int64_t row = 0; row < model.RowCount(); ++row) {
    joined += model.RecordBytes(row);
    lines << model.Row(row).Cells.value(0);
  }
  EXPECT_EQ(joined, log) << "the lines, one after another, are the file";
  const QStringList expected = FromCp1250(log).split("\r\n");
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(lines.value(1), "\tUżytkownik:\tZażółć gęślą jaźń");
}

}  // namespace
}  // namespace scopera
