// The record view and the alarm history window over their files: the journal of operator
// actions as written, the copy and the export of the alarm table, and a log of two million
// records that opens at once.

#include "history/record_view.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QFile>
#include <QKeyEvent>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <memory>

#include "alarms/alarm_history_window.h"
#include "history/alarm_log_format.h"
#include "history/alarm_log_text.h"
#include "history/byte_source.h"
#include "history/journal_format.h"
#include "history/record_grid.h"
#include "history/record_model.h"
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

constexpr int kWait = 60000;  // a bound for a hung test, not a speed requirement

bool Complete(TRecordModel& model) {
  return PumpUntil([&model] { return model.Complete(); }, kWait);
}

// data.dsj as the station writes it: code page 1250, CR LF, five fields a line.
const char* const kJournal[] = {
    "2026/12/14 07:59:58.120\tGość\t—\tZalogowanie\t",
    "2026/12/14 08:00:00.000\tJan\t—\tZalogowanie\t",
    "2026/12/14 08:05:10.250\tJan\tCentrala nawiewna 1 (adres 1)\tZmiana wartości zadanej\t"
    "Temperatura nawiewu: 21,0 °C -> 22,5 °C",
    "2026/12/15 09:30:00.000\tAnna\tSerwerownia (adres 6)\tKasowanie alarmów\tbity 0, 9",
    "2026/12/15 09:31:00.000\tAnna\tCentrala nawiewna 1 (adres 1)\tBieg\t1 -> 2",
    "2026/12/15 10:00:00.000\tJan\tSerwerownia (adres 6)\tWyłączenie\t",
};

QByteArray JournalLine(int i) {
  return ToCp1250(QString::fromUtf8(kJournal[i])) + "\r\n";
}

class JournalView : public ::testing::Test {
 protected:
  JournalView() : locale(Polish()), view(std::make_shared<TJournalFormat>()) {
    QByteArray file;
    for (int i = 0; i < int(std::size(kJournal)); ++i) file += JournalLine(i);
    home.WriteFile("data.dsj", file);
    view.ChooseExportFile = [this](const QString&) { return home.Path("eksport.txt"); };
  }

  QStringList Times() {
    QStringList times;
    for (int64_t row = 0; row < view.Model()->RowCount(); ++row)
      times << view.Model()->Row(row).Cells.value(TJournalFormat::colTime);
    return times;
  }

  testing::TempHome home;
  LocaleGuard locale;
  TRecordView view;
};

TEST_F(JournalView, NewestFirstWithItsFieldsInColumns) {  // #20
  ASSERT_TRUE(view.OpenFile(home.Path("data.dsj")));
  ASSERT_TRUE(Complete(*view.Model()));
  ASSERT_EQ(view.Model()->RowCount(), 6);
  EXPECT_EQ(view.Model()->Row(0).Cells,
            (QStringList{"2026/12/15 10:00:00.000", "Jan", "Serwerownia (adres 6)",
                         QString::fromUtf8("Wyłączenie"), ""}));
  EXPECT_EQ(view.Model()->Row(3).Cells.value(TJournalFormat::colDetails),
            QString::fromUtf8("Temperatura nawiewu: 21,0 °C -> 22,5 °C"));
  EXPECT_EQ(view.Model()->Row(5).Cells.value(TJournalFormat::colUser), QString::fromUtf8("Gość"));
  EXPECT_EQ(view.Model()->Row(5).Cells.value(TJournalFormat::colDevice), QString::fromUtf8("—"));
  for (int64_t row = 0; row < 6; ++row) EXPECT_FALSE(view.Model()->Row(row).Damaged) << row;
}

// The filters the operator sets, and the export of what they show: the lines as the journal has
// them, newest first.
TEST_F(JournalView, FiltersAndExportsTheFilteredLines) {  // #20
  ASSERT_TRUE(view.OpenFile(home.Path("data.dsj")));
  ASSERT_TRUE(Complete(*view.Model()));
  const QStringList devices = {view.CBDevice->itemText(1), view.CBDevice->itemText(2)};
  EXPECT_TRUE(devices.contains("Centrala nawiewna 1 (adres 1)")) << devices.join('|').toStdString();
  EXPECT_TRUE(devices.contains("Serwerownia (adres 6)")) << devices.join('|').toStdString();
  EXPECT_EQ(view.CBDevice->count(), 3) << "\"—\" is no device";

  const struct {
    const char* name;
    int device;        // address, 0 for all
    const char* user;  // nullptr for all
    const char* from;  // nullptr for no start
    const char* to;    // nullptr for no end
    QList<int> lines;  // of kJournal, newest first
  } cases[] = {
      {"everything", 0, nullptr, nullptr, nullptr, {5, 4, 3, 2, 1, 0}},
      {"device 1", 1, nullptr, nullptr, nullptr, {4, 2}},
      {"user Anna", 0, "Anna", nullptr, nullptr, {4, 3}},
      {"the guest", 0, "Gość", nullptr, nullptr, {0}},
      {"device 6 and Jan", 6, "Jan", nullptr, nullptr, {5}},
      // The period's minutes are whole: 08:00 takes 08:00:00.000, not 07:59:58.
      {"from 14.12 08:00 to 15.12 09:30",
       0,
       nullptr,
       "14.12.2026 08:00",
       "15.12.2026 09:30",
       {3, 2, 1}},
      {"Jan from 15.12", 0, "Jan", "15.12.2026 00:00", nullptr, {5}},
      {"nobody", 0, "Jan", nullptr, "13.12.2026 00:00", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view.CBDevice->setCurrentIndex(c.device ? view.CBDevice->findData(c.device) : 0);
    view.CBUser->setCurrentIndex(c.user ? view.CBUser->findText(QString::fromUtf8(c.user)) : 0);
    ASSERT_GE(view.CBDevice->currentIndex(), 0);
    ASSERT_GE(view.CBUser->currentIndex(), 0);
    const QString format = "dd.MM.yyyy HH:mm";
    view.CBFrom->setChecked(false);
    view.CBTo->setChecked(false);
    if (c.from) view.DTFrom->setDateTime(QDateTime::fromString(c.from, format));
    if (c.to) view.DTTo->setDateTime(QDateTime::fromString(c.to, format));
    view.CBFrom->setChecked(c.from != nullptr);
    view.CBTo->setChecked(c.to != nullptr);
    view.ApplyFilter();
    ASSERT_TRUE(Complete(*view.Model()));

    QByteArray expected;
    QStringList times;
    for (int line : c.lines) {
      expected += JournalLine(line);
      times << QString::fromUtf8(kJournal[line]).section('\t', 0, 0);
    }
    EXPECT_EQ(Times(), times);
    QFile::remove(home.Path("eksport.txt"));
    QString error;
    ASSERT_TRUE(view.ExportRows(home.Path("eksport.txt"), false, &error)) << error.toStdString();
    EXPECT_EQ(home.ReadFile("eksport.txt"), expected);
    EXPECT_EQ(view.RowsText(false), FromCp1250(expected));
  }
}

// Lines the station did not write whole: shown with what they have, marked, never dropped.
TEST_F(JournalView, DamagedLinesAreShownAsDamaged) {  // #20
  const struct {
    const char* name;
    QByteArray line;
    QStringList cells;
  } cases[] = {
      {"four fields",
       "2026/12/15 10:00:00.000\tJan\t\xE2\tBieg\r\n",
       {"2026/12/15 10:00:00.000", "Jan", "â", "Bieg", ""}},
      {"six fields",
       "2026/12/15 10:00:00.000\tJan\t\x97\tBieg\t1\t2\r\n",
       {"2026/12/15 10:00:00.000", "Jan", QString::fromUtf8("—"), "Bieg", "1\t2"}},
      {"no time stamp",
       "15.12.2026 10:00\tJan\t\x97\tBieg\t1\r\n",
       {"15.12.2026 10:00", "Jan", QString::fromUtf8("—"), "Bieg", "1"}},
      {"zeros of a power loss",
       QByteArray(40, '\0') + "\r\n",
       {QString(40, QChar(0)), "", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home.WriteFile("data.dsj", JournalLine(0) + c.line + JournalLine(1));
    ASSERT_TRUE(view.OpenFile(home.Path("data.dsj")));
    ASSERT_TRUE(Complete(*view.Model()));
    ASSERT_EQ(view.Model()->RowCount(), 3);
    EXPECT_TRUE(view.Model()->Row(1).Damaged);
    EXPECT_EQ(view.Model()->Row(1).Cells, c.cells);
    EXPECT_FALSE(view.Model()->Row(0).Damaged);
    EXPECT_FALSE(view.Model()->Row(2).Damaged);
    QString error;
    ASSERT_TRUE(view.ExportRows(home.Path("eksport.txt"), false, &error));
    EXPECT_EQ(home.ReadFile("eksport.txt"), JournalLine(1) + c.line + JournalLine(0))
        << "exported as the file has it";
  }
}

// The alarm table's copy and export: the column titles, then each shown cell followed by a TAB,
// each line by CR LF, in code page 1250; a folded run is its one row.
TEST(AlarmTable, SelectedRowsAreCopiedAndExportedInTheExportForm) {  // #20
  testing::TempHome home;
  LocaleGuard locale(Polish());
  QByteArray log = AlarmBlock(PolishTime(0), "Jan", "Wentylacja lakierni", 2, true, 513);
  for (int i = 1; i <= 3; ++i) log += AlarmBlock(PolishTime(i), "", "Serwerownia", 6, false, 0);
  log += AlarmBlock(PolishTime(9), "Żaneta", "Wentylacja lakierni", 2, true, 1);
  home.WriteFile("Alarm.log", log);
  TRecordView view(std::make_shared<TAlarmLogFormat>(Polish()));
  ASSERT_TRUE(view.OpenFile(home.Path("Alarm.log")));
  ASSERT_TRUE(Complete(*view.Model()));
  ASSERT_EQ(view.Model()->RowCount(), 3);
  view.Grid()->SelectRow(0);
  QKeyEvent shiftDown(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
  QCoreApplication::sendEvent(view.Grid(), &shiftDown);
  ASSERT_EQ(view.Grid()->Selection().Count(), 2);
  const QString expected = QString::fromUtf8(
      "Czas\tUrządzenie\tUżytkownik\tPodłączony\tKod alarmu\tAlarmy\t\r\n"
      "15.12.2026 14:00:09\tWentylacja lakierni (adres 2)\tŻaneta\tTak\t1\t"
      "Alarm przeciwzamarzaniowy nagrzewnic\t\r\n"
      "15.12.2026 14:00:03\tSerwerownia (adres 6)\t\tNie\t0\t"
      "nie odpowiada od 14:00:01 do 14:00:03 (3 razy)\t\r\n");
  ASSERT_EQ(view.Model()->Format().Columns().join('\t') + '\t', expected.section("\r\n", 0, 0))
      << "the column titles of the table";
  EXPECT_EQ(view.RowsText(true), expected);
  QString error;
  ASSERT_TRUE(view.ExportRows(home.Path("zaznaczone.txt"), true, &error));
  EXPECT_EQ(home.ReadFile("zaznaczone.txt"), ToCp1250(expected));
}

// A reader of a file that lets the reading thread read the newest part of the file, then only as
// fast as the window's thread hands it leave, one read at a time: the index is only finished if
// the event loop goes on while it is built. The window's own reads pass freely.
class GatedSource : public TByteSource {
 public:
  GatedSource(const QString& path, int64_t freeBytes)
      : file_(TByteSource::File(path)), free_(freeBytes) {}
  ~GatedSource() override { OpenGate(); }

  std::unique_ptr<TReader> Open(QString* error) const override {
    std::unique_ptr<TReader> inner = file_->Open(error);
    if (!inner) return nullptr;
    return std::make_unique<TGatedReader>(std::move(inner), this);
  }
  void Leave() const { leave_.release(); }
  void OpenGate() const {
    open_ = true;
    leave_.release(1 << 30);
  }
  std::atomic<int64_t> threadReads{0};

 private:
  class TGatedReader : public TReader {
   public:
    TGatedReader(std::unique_ptr<TReader> inner, const GatedSource* gate)
        : inner_(std::move(inner)), gate_(gate) {}
    int64_t Size() override { return inner_->Size(); }
    bool Replaced() override { return inner_->Replaced(); }
    int64_t Read(int64_t offset, char* into, int64_t length) override {
      if (QThread::currentThread() != qApp->thread()) {
        if (read_ >= gate_->free_ && !gate_->open_) gate_->leave_.acquire();
        read_ += length;
        ++const_cast<GatedSource*>(gate_)->threadReads;
      }
      return inner_->Read(offset, into, length);
    }

   private:
    std::unique_ptr<TReader> inner_;
    const GatedSource* gate_;
    int64_t read_ = 0;
  };

  std::shared_ptr<const TByteSource> file_;
  int64_t free_;
  mutable QSemaphore leave_;
  mutable std::atomic<bool> open_{false};
};

// Two million records, 23 days of a silent controller polled each second, with an alarm of
// another device every 1000th record; the newest record is such an alarm.
QByteArray TwoMillionRecords() {
  const QByteArray silent = ToCp1250(QString::fromUtf8(
      "\r\n\tUżytkownik:\tJan\r\n\tRegulator:\tSerwerownia\r\n\tModel:\t\t23\r\n\tWersja:\t\t31\r\n"
      "\tAdres:\t\t6\r\n\tPodłączony:Nie\r\n\tKod alarmu:\t0\r\n"));
  const QByteArray alarm = ToCp1250(QString::fromUtf8(
      "\r\n\tUżytkownik:\tJan\r\n\tRegulator:\tWentylacja lakierni\r\n\tModel:\t\t23\r\n"
      "\tWersja:\t\t31\r\n\tAdres:\t\t2\r\n\tPodłączony:Tak\r\n\tKod alarmu:\t1\r\n"));
  QByteArray log;
  log.reserve(int64_t(2000000) * (20 + silent.size()));
  char when[32];
  for (int i = 0; i < 2000000; ++i) {
    const int day = 1 + i / 86400, second = i % 86400;
    // The log leaves the time out at midnight.
    if (second == 0)
      std::snprintf(when, sizeof when, "%d.12.2026", day);
    else
      std::snprintf(when, sizeof when, "%d.12.2026 %02d:%02d:%02d", day, second / 3600,
                    second / 60 % 60, second % 60);
    log += when;
    log += i % 1000 == 999 ? alarm : silent;
  }
  return log;
}

TEST(AlarmHistoryWindow, TwoMillionRecordsOpenAtOnceAndTheEventLoopGoesOn) {  // #20
  testing::TempHome home;
  LocaleGuard locale(Polish());
  home.WriteFile("Alarm.log", TwoMillionRecords());
  // (The Polish short date writes "1.12.2026".) 2,000,000 s after 1 December 00:00 is 24 December
  // 03:33:20: the newest is a second before.
  const QString newest = "24.12.2026 03:33:19";

  auto gate = std::make_shared<GatedSource>(home.Path("Alarm.log"), 4 << 20);
  TFAlarmsHistory window;
  // A failed check must not leave the reading thread waiting for leave while the window closes.
  const std::unique_ptr<GatedSource, void (*)(GatedSource*)> openAtEnd(
      gate.get(), [](GatedSource* source) { source->OpenGate(); });
  TRecordModel& model = *window.Table->Model();
  ASSERT_TRUE(model.Open(gate));
  window.show();
  TRecordGrid& grid = *window.Table->Grid();
  ASSERT_TRUE(PumpUntil([&] { return grid.PaintedRows() >= 10; }, kWait));
  EXPECT_FALSE(model.Complete()) << "the first rows came before the whole index";
  EXPECT_EQ(grid.FirstPaintedRow(), 0);
  EXPECT_EQ(model.Row(0).Cells.value(0), newest);
  EXPECT_EQ(model.Row(0).Cells.value(1), "Wentylacja lakierni (adres 2)");
  EXPECT_EQ(model.Row(1).Cells.value(1), "Serwerownia (adres 6)");

  // Each tick of a timer lets the reading thread read once more.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    gate->Leave();
  });
  timer.start(0);
  const int64_t before = gate->threadReads;
  // 270 MB read through a sanitizer's checks may take minutes; the bound is for a hang only.
  ASSERT_TRUE(PumpUntil([&model] { return model.Complete(); }, 10 * kWait));
  timer.stop();
  EXPECT_GT(gate->threadReads - before, 10) << "the rest of the file was read while ticking";
  EXPECT_GT(ticks, 10);
  EXPECT_EQ(model.RecordCount(), 2000000);
  // 2000 alarms, and one run of the silent controller between and around them.
  ASSERT_EQ(model.RowCount(), 2001);
  EXPECT_EQ(model.GroupSize(1), 1998000);
  EXPECT_EQ(model.Row(1).Cells.value(5),
            "nie odpowiada od 1.12.2026 do 24.12.2026 03:33:18 (1998000 razy)");
  EXPECT_EQ(model.Row(0).Cells.value(0), newest);
  EXPECT_EQ(model.Row(2000).Cells.value(0), "1.12.2026 00:16:39");
}

}  // namespace
}  // namespace scopera
