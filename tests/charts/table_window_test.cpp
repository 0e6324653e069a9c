// The samples table: its columns, the row count from the window's height, following new samples,
// paging with the bar and its limit, moved columns, the cell colours and the jump to the chart.

#include "charts/table_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <cmath>

#include "charts/chart_fixture.h"
#include "charts/monitor_window.h"
#include "charts/time_bar.h"
#include "kit/image_lists.h"
#include "platform/message_pump.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::ChartRig;

constexpr TDateTime kSecond = 1.0 / 86400;

class TableWindow : public ::testing::Test {
 protected:
  // `count` records ten seconds apart, the newest a minute ago; B1 holds the index, B2 180,
  // X1 456.
  void WriteRecords(int count) {
    const TDateTime newest = Now() - 60 * kSecond;
    std::vector<TSampleRecord> records;
    for (int i = 0; i < count; ++i) {
      TSampleRecord r;
      r.SampleTime = newest - (count - 1 - i) * 10 * kSecond;
      r.B[0] = int16_t(i);
      r.B[1] = 180;
      r.X[0] = 456;
      records.push_back(r);
    }
    times.clear();
    for (const TSampleRecord& r : records) times.push_back(r.SampleTime);
    chart.WriteSamples(records);
  }
  std::unique_ptr<TFTable> Open(int height, const QFont& font = QApplication::font()) {
    auto table = std::make_unique<TFTable>(*chart.device, font);
    table->resize(600, height);
    table->show();
    return table;
  }
  // The row count the grid's room gives: the header and the whole rows of the font's height,
  // six pixels and a grid line that fit below it.
  int RowsFor(const TFTable& table, int records) const {
    const int fit = table.Grid()->viewport()->height() / (table.DefaultRowHeight() + 1);
    return records < fit ? records + 1 : fit + 1;
  }
  QString TimeText(int record) const {
    return " " + DefaultDateTimeText(FromTDateTime(times[size_t(record)]));
  }

  ChartRig chart;
  std::vector<TDateTime> times;
  testing::LocaleGuard locale{testing::Polish()};
};

TEST_F(TableWindow, OneColumnPerAnalogueRegisterInTheOrderBXPY) {  // #15
  auto table = Open(300);
  QStringList headers;
  for (int c = 0; c < table->Grid()->model()->columnCount(); ++c)
    headers << table->Grid()->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(headers,
            (QStringList{" Czas ", QString::fromUtf8(" B1 [°C]"), QString::fromUtf8(" B2 [°C]"),
                         " X1 [%]", " X2 [%]", " P1 [%]", " P2 [%]", " Y1 [%]", " Y2 [%]"}));
  std::vector<int> codes;
  for (const TProperty& p : table->Columns()) codes.push_back(p.Code);
  EXPECT_EQ(codes, (std::vector<int>{0, 1, 256, 257, 32768, 32769, 33024, 33025}));
  EXPECT_EQ(table->Columns()[3].Column, 4);
  const QFontMetrics metrics(table->font());
  EXPECT_EQ(table->DefaultRowHeight(), metrics.height() + 6);
  EXPECT_GE(table->Grid()->columnWidth(3), metrics.horizontalAdvance("  -1234.4  "));
  EXPECT_EQ(table->windowTitle(), QString::fromUtf8("Tabela próbek - ") + chart.device->Name);
}

TEST_F(TableWindow, RowCountFollowsTheWindowHeightAndTheRecords) {  // #15
  auto empty = Open(300);
  EXPECT_EQ(empty->RowCount(), 1);  // no records: the header alone
  empty->UpdateTable(dcPassDone);
  EXPECT_EQ(empty->Grid()->model()->rowCount(), 0);

  WriteRecords(300);
  auto table = Open(300);
  EXPECT_EQ(table->RowCount(), RowsFor(*table, 300));
  table->resize(600, 500);
  EXPECT_EQ(table->RowCount(), RowsFor(*table, 300));
  EXPECT_GT(table->RowCount(), 10);
}

// However tall the window, the rows reach the bottom of the grid: no room for another whole row
// is left below the last one, and the last one is there to read whole.
TEST_F(TableWindow, TheRowsFillTheGrid) {
  WriteRecords(300);
  const auto expectFilled = [](TFTable& table) {
    QTableView* grid = table.Grid();
    const int dataRows = table.RowCount() - 1;
    ASSERT_EQ(grid->model()->rowCount(), dataRows);
    const int pitch = grid->rowHeight(0);
    const int view = grid->viewport()->height();
    const int lastBottom = grid->rowViewportPosition(dataRows - 1) + pitch;
    EXPECT_LT(view - lastBottom, pitch) << "a whole row left blank below the last";
    EXPECT_LE(lastBottom, view) << "the last row cut";
  };
  for (const int height : {250, 300, 417, 900}) {
    SCOPED_TRACE(height);
    auto table = Open(height);
    table->UpdateTable(dcPassDone);
    expectFilled(*table);
  }
  // Wide enough for every column, the grid is left two pixels more than twenty rows; the
  // horizontal bar that comes when it is narrowed takes more than that from the rows.
  auto table = Open(300);
  QScrollBar* bar = table->Grid()->horizontalScrollBar();
  table->resize(1400, 300);
  ASSERT_TRUE(PumpUntil([&] { return !bar->isVisible(); }, 5000));
  const int pitch = table->Grid()->rowHeight(0);
  const int chrome = table->height() - table->Grid()->viewport()->height();
  table->resize(1400, chrome + 20 * pitch + 2);
  table->UpdateTable(dcPassDone);
  EXPECT_EQ(table->RowCount(), 21);
  expectFilled(*table);
  table->resize(300, table->height());
  ASSERT_TRUE(PumpUntil([&] { return bar->isVisible(); }, 5000));
  ASSERT_GT(bar->height(), 2);
  EXPECT_EQ(table->RowCount(), 20);
  expectFilled(*table);
}

TEST_F(TableWindow, AtPositionZeroTheTableFollowsNewSamples) {  // #15
  WriteRecords(50);
  auto table = Open(300);
  const int rows = table->RowCount();
  table->UpdateTable(dcPassDone);
  EXPECT_EQ(table->CellText(0, 1), TimeText(49));
  EXPECT_EQ(table->CellText(1, 1), " 4,9");
  const int oldestShown = 49 - (rows - 2);  // B1 holds the index in tenths
  EXPECT_EQ(table->CellText(1, rows - 1),
            QString(" %1,%2").arg(oldestShown / 10).arg(oldestShown % 10));
  EXPECT_EQ(table->StatusText(), QString::fromUtf8("Zakres próbek: <%1..50>").arg(50 - rows - 1));
  // Down to the oldest record in the last row: two further than the records read.  // #25
  EXPECT_EQ(table->SampleBar()->maximum(), 50 - rows + 1);

  chart.device->Sample = TSampleRecord{};
  chart.device->Sample.SampleTime = Now();
  chart.device->Sample.B[0] = 555;
  chart.device->AppendSample();
  ASSERT_EQ(chart.device->RecCount, 51);
  table->UpdateTable(dcPassDone);
  EXPECT_EQ(table->CellText(1, 1), " 55,5");
  EXPECT_EQ(table->SampleBar()->maximum(), 51 - rows + 1);

  // Paged back, it stays on what it shows; the maximum still grows.
  table->SampleBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  ASSERT_EQ(table->SampleBar()->value(), 1);
  EXPECT_EQ(table->CellText(1, 1), " 4,9");
  chart.device->NextSaveTime = 0;
  chart.device->Sample.SampleTime = Now();
  chart.device->AppendSample();
  table->UpdateTable(dcPassDone);
  EXPECT_EQ(table->CellText(1, 1), " 4,9");
  EXPECT_EQ(table->SampleBar()->maximum(), 52 - rows + 1);
}

TEST_F(TableWindow, BarBeyondTheEndIsPulledBackAfterTheWindowGrew) {  // #15
  WriteRecords(100);
  auto table = Open(250);
  const int small = table->RowCount();
  table->UpdateTable(dcPassDone);
  const int oldMaximum = 100 - small + 1;  // the oldest record in the last row  // #25
  ASSERT_EQ(table->SampleBar()->maximum(), oldMaximum);

  table->ScrollTo(oldMaximum, oldMaximum - 3);
  table->resize(600, 500);
  const int rows = table->RowCount();
  ASSERT_GT(rows, small);
  EXPECT_EQ(table->SampleBar()->maximum(), oldMaximum);  // only an update moves it
  // The new rows show records at once, from where the bar stands.
  EXPECT_EQ(table->CellText(0, 1), TimeText(100 - (oldMaximum - 3) - 1));
  EXPECT_EQ(table->CellText(0, small + 1), TimeText(100 - (oldMaximum - 3) - 1 - small));

  table->BarMoved(oldMaximum, false);
  EXPECT_EQ(table->SampleBar()->value(), 100 - rows + 1);
  EXPECT_EQ(table->StatusText(), QString::fromUtf8("Zakres próbek: <0..%1>").arg(rows - 1));
  EXPECT_EQ(table->SampleBar()->toolTip(), QString::fromUtf8("Numer próbki: %1").arg(rows - 1));
  EXPECT_EQ(table->toolTip(), table->SampleBar()->toolTip());
  table->BarMoved(table->SampleBar()->value(), true);
  EXPECT_TRUE(table->SampleBar()->toolTip().isEmpty());
  // At the end of the file the last row shows the oldest record.  // #25
  EXPECT_EQ(table->CellText(0, rows - 1), TimeText(0));
}

TEST_F(TableWindow, MovedColumnsKeepTheirValuesUnderTheirHeaders) {  // #15
  WriteRecords(30);
  auto table = Open(300);
  QHeaderView* header = table->Grid()->horizontalHeader();
  header->moveSection(1, 3);  // B1 to the third data column
  std::vector<int> columns;
  for (const TProperty& p : table->Columns()) columns.push_back(p.Column);
  EXPECT_EQ(columns, (std::vector<int>{3, 1, 2, 4, 5, 6, 7, 8}));  // B1 B2 X1 X2 P1 P2 Y1 Y2

  table->UpdateTable(dcPassDone);
  EXPECT_EQ(table->Grid()->model()->headerData(header->logicalIndex(3), Qt::Horizontal),
            QString::fromUtf8(" B1 [°C]"));
  EXPECT_EQ(table->CellText(3, 1), " 2,9");   // B1 of record 29
  EXPECT_EQ(table->CellText(1, 1), " 18,0");  // B2
  EXPECT_EQ(table->CellText(2, 1), " 45,6");  // X1

  header->moveSection(4, 2);  // X2 back before X1: X1 and B1 move one right
  columns.clear();
  for (const TProperty& p : table->Columns()) columns.push_back(p.Column);
  EXPECT_EQ(columns, (std::vector<int>{4, 1, 3, 2, 5, 6, 7, 8}));

  header->moveSection(0, 2);  // the time column stays first
  EXPECT_EQ(header->logicalIndex(0), 0);
  columns.clear();
  for (const TProperty& p : table->Columns()) columns.push_back(p.Column);
  EXPECT_EQ(columns, (std::vector<int>{4, 1, 3, 2, 5, 6, 7, 8}));
}

TEST_F(TableWindow, WordsAndEmptyCellsAreOliveNumbersBlackOrNavy) {  // #15
  const QColor olive(128, 128, 0), navy(0, 0, 128);
  const struct {
    const char* text;
    QColor color;
  } cases[] = {{" WYSOKI", olive},   {" NISKI", olive},   {"", olive},     {" ", olive},
               {" 21,5", Qt::black}, {" 0,0", Qt::black}, {" -3,0", navy}, {" -0,1", navy}};
  for (const auto& c : cases) EXPECT_EQ(CellTextColor(c.text), c.color) << c.text;
  EXPECT_EQ(CellBackground(false, false), QColor(Qt::white));
  EXPECT_EQ(CellBackground(false, true), QColor(224, 224, 224));
  EXPECT_EQ(CellBackground(true, false), QColor(192, 192, 192));
  EXPECT_EQ(CellBackground(true, true), QColor(160, 160, 160));

  // And so they are painted: a word olive, a negative number navy.
  std::vector<TSampleRecord> records(3);
  for (int i = 0; i < 3; ++i) {
    records[i].SampleTime = Now() - (3 - i) * kSecond;
    records[i].B[0] = 706;   // WYSOKI
    records[i].B[1] = -256;  // NISKI
    records[i].X[0] = -30;
  }
  chart.WriteSamples(records);
  QFont font = QApplication::font();
  font.setStyleStrategy(QFont::NoAntialias);
  auto table = Open(300, font);
  table->UpdateTable(dcPassDone);
  ASSERT_EQ(table->CellText(1, 1), " WYSOKI");
  table->Grid()->clearSelection();
  const QImage picture = table->Grid()->viewport()->grab().toImage();
  const auto count = [&](int column, const QColor& color) {
    const QRect cell = table->Grid()->visualRect(table->Grid()->model()->index(0, column));
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) n += QColor(picture.pixel(x, y)) == color;
    return n;
  };
  EXPECT_GT(count(1, olive), 0);  // WYSOKI
  EXPECT_EQ(count(1, navy), 0);
  EXPECT_GT(count(2, olive), 0);  // NISKI
  EXPECT_GT(count(3, navy), 0);   // -3,0
  EXPECT_EQ(count(3, olive), 0);
}

TEST_F(TableWindow, ShowOnChartSpansEveryRecordRead) {  // #15
  WriteRecords(60);
  TImageLists images;
  auto table = Open(300);
  const int rows = table->RowCount();
  table->UpdateTable(dcPassDone);
  TFMonitor chartWindow(*chart.device, images.IOMon.mid(0, 3), LibraryDir() + "monitoring.cfg");
  chartWindow.resize(800, 500);
  chartWindow.show();
  table->OpenMonitor = [&](TKVRDevice&, TDateTime start, TDateTime end) {
    chartWindow.ShowSamples(start, end);
  };

  table->ShowOnChart();
  // The records read reach two further back than the rows show.
  const TDateTime start = times[size_t(60 - rows - 1)], end = times[59];
  const TMonitorModel& m = chartWindow.Model();
  EXPECT_EQ(m.WindowStart, start);
  EXPECT_EQ(m.WindowEnd, end);
  EXPECT_EQ(m.WindowSpan, end - start);
  const double steps = (start - times[0]) * 4 / (end - start);
  EXPECT_EQ(chartWindow.TimeBar().Bar()->value(), int(std::nearbyint(steps)));
  EXPECT_NEAR(steps, (60 - rows - 1) * 4.0 / rows, 1e-6);
}

// One record spans no time: the chart would divide by zero for its time bar.
TEST_F(TableWindow, ShowOnChartOfASingleRecordShowsAMinute) {  // #15
  WriteRecords(1);
  TImageLists images;
  auto table = Open(300);
  table->UpdateTable(dcPassDone);
  ASSERT_EQ(table->Samples().size(), 1u);
  TFMonitor chartWindow(*chart.device, images.IOMon.mid(0, 3), LibraryDir() + "monitoring.cfg");
  chartWindow.resize(800, 500);
  chartWindow.show();
  table->OpenMonitor = [&](TKVRDevice&, TDateTime start, TDateTime end) {
    chartWindow.ShowSamples(start, end);
  };
  table->ShowOnChart();
  EXPECT_EQ(chartWindow.Model().WindowStart, times[0]);
  EXPECT_NEAR(chartWindow.Model().WindowSpan, 60 * kSecond, 1e-9);
  EXPECT_GE(chartWindow.TimeBar().Bar()->value(), 0);
  EXPECT_EQ(chartWindow.Model().ChartSamples.size(), 0u);  // a file of one record yields none
}

}  // namespace
}  // namespace scopera
