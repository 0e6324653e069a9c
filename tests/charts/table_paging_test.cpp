// Paging through the samples table as an operator does: the wheel over the grid, the paging keys,
// a click in the bar's trough, and the rows staying put while new samples arrive.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include "charts/chart_fixture.h"
#include "charts/chart_input.h"
#include "charts/table_window.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::BarPart;
using testing::ChartRig;

constexpr TDateTime kSecond = 1.0 / 86400;

// One notch is 120, towards the operator negative.
void Wheel(QWidget* widget, int delta) {
  testing::Wheel(widget, widget->rect().center(), delta);
}

class TablePaging : public ::testing::Test {
 protected:
  // `count` records ten seconds apart, the newest ten minutes ago.
  void WriteRecords(int count) {
    const TDateTime newest = Now() - 600 * kSecond;
    std::vector<TSampleRecord> records;
    for (int i = 0; i < count; ++i) {
      TSampleRecord r;
      r.SampleTime = newest - (count - 1 - i) * 10 * kSecond;
      r.B[0] = int16_t(i);
      records.push_back(r);
    }
    times.clear();
    for (const TSampleRecord& r : records) times.push_back(r.SampleTime);
    chart.WriteSamples(records);
  }
  std::unique_ptr<TFTable> Open(int height) {
    auto table = std::make_unique<TFTable>(*chart.device, QApplication::font());
    table->resize(600, height);
    table->show();
    return table;
  }
  // A sample stored now, as the station stores one.
  void Store(int value) {
    chart.device->Sample = TSampleRecord{};
    chart.device->Sample.SampleTime = Now();
    chart.device->Sample.B[0] = int16_t(value);
    chart.device->NextSaveTime = 0;
    chart.device->AppendSample();
    times.push_back(chart.device->Sample.SampleTime);
  }
  QString TimeText(int record) const {
    return " " + DefaultDateTimeText(FromTDateTime(times[size_t(record)]));
  }
  // The grid shows records `top` down to top - rows in view + 1, newest on top, and those
  // are the records read (with the two older ones the table reads besides).
  void ExpectRows(const TFTable& table, int top) {
    SCOPED_TRACE(top);
    const int shown = table.RowCount() - 1;
    EXPECT_EQ(table.CellText(0, 1), TimeText(top));
    EXPECT_EQ(table.CellText(0, shown), TimeText(top - shown + 1));
    ASSERT_FALSE(table.Samples().empty());
    EXPECT_EQ(table.Samples().back().SampleTime, times[size_t(top)]);
    EXPECT_EQ(table.Samples().front().SampleTime, times[size_t(std::max(top - shown - 1, 0))]);
  }

  ChartRig chart;
  std::vector<TDateTime> times;
  testing::LocaleGuard locale{testing::Polish()};
};

TEST_F(TablePaging, TheWheelKeysAndTroughPageThroughTheSamples) {  // #25
  WriteRecords(300);
  auto table = Open(300);
  QTableView* grid = table->Grid();
  QScrollBar* bar = table->SampleBar();
  const int shown = table->RowCount() - 1;
  ASSERT_GT(shown, 5);
  ExpectRows(*table, 299);

  // Three rows a notch, as any table; towards the operator goes back in time.
  Wheel(grid->viewport(), -120);
  ExpectRows(*table, 296);
  Wheel(grid->viewport(), -120);
  ExpectRows(*table, 293);
  Wheel(grid->viewport(), 120);
  ExpectRows(*table, 296);
  Wheel(grid->viewport(), 60);  // half a notch: nothing yet
  ExpectRows(*table, 296);
  Wheel(grid->viewport(), 60);
  ExpectRows(*table, 299);

  // A page is the rows in view: the next page starts with the record below the last one seen.
  QTest::keyClick(grid, Qt::Key_PageDown);
  ExpectRows(*table, 299 - shown);
  QTest::keyClick(grid, Qt::Key_PageDown);
  ExpectRows(*table, 299 - 2 * shown);
  QTest::keyClick(grid, Qt::Key_PageUp);
  ExpectRows(*table, 299 - shown);

  // Home: the oldest sample, in the last row; End: the newest, on top.
  QTest::keyClick(grid, Qt::Key_Home);
  ExpectRows(*table, shown - 1);
  EXPECT_EQ(table->CellText(0, shown), TimeText(0));
  QTest::keyClick(grid, Qt::Key_End);
  ExpectRows(*table, 299);
  EXPECT_EQ(bar->value(), 0);

  // A click in the bar's trough below the slider pages back, above it forward.
  QTest::mouseClick(bar, Qt::LeftButton, {}, BarPart(bar, QStyle::SC_ScrollBarAddPage).center());
  ExpectRows(*table, 299 - shown);
  QTest::mouseClick(bar, Qt::LeftButton, {}, BarPart(bar, QStyle::SC_ScrollBarSubPage).center());
  ExpectRows(*table, 299);

  // The arrows move the selected row, and at the last row bring in the next record.
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(shown - 1, 0));
  QTest::keyClick(grid, Qt::Key_Down);
  ExpectRows(*table, 298);
  QTest::keyClick(grid, Qt::Key_Up);
  EXPECT_EQ(grid->currentIndex().row(), shown - 2);
  ExpectRows(*table, 298);
}

// Paged back, the rows once drifted forward as samples came in, shown at the next change of the
// layout (13:02-13:09 became 13:14-13:21).
TEST_F(TablePaging, PagedBackTheRowsStayWhileSamplesArriveAndTheWindowChanges) {  // #25
  WriteRecords(100);
  auto table = Open(300);
  QTableView* grid = table->Grid();
  QTest::keyClick(grid, Qt::Key_PageDown);
  const int top = 99 - (table->RowCount() - 1);
  ExpectRows(*table, top);
  const int position = table->SampleBar()->value();

  for (int i = 0; i < 5; ++i) {
    Store(1000 + i);
    table->UpdateTable(dcPassDone);
  }
  ASSERT_EQ(chart.device->RecCount, 105);
  ExpectRows(*table, top);
  EXPECT_EQ(table->SampleBar()->value(), position + 5);

  table->resize(600, 450);  // taller: more rows below the same top
  ExpectRows(*table, top);
  table->resize(600, 300);
  ExpectRows(*table, top);
  // End goes back to the newest, stored last.
  QTest::keyClick(grid, Qt::Key_End);
  ExpectRows(*table, 104);
}

// A full file goes round: each stored sample drops the oldest and every record's index moves.
TEST_F(TablePaging, PagedBackTheRowsStayWhileAFullFileGoesRound) {  // #25
  WriteRecords(100);
  chart.rig.Controller->FileSize = 100;
  auto table = Open(300);
  QTableView* grid = table->Grid();
  QTest::keyClick(grid, Qt::Key_PageDown);
  const int top = 99 - (table->RowCount() - 1);
  ExpectRows(*table, top);

  for (int i = 0; i < 3; ++i) {
    Store(1000 + i);
    table->UpdateTable(dcPassDone);
  }
  ASSERT_EQ(chart.device->RecCount, 100);
  ExpectRows(*table, top);
  table->resize(600, 450);
  ExpectRows(*table, top);
}

}  // namespace
}  // namespace scopera
