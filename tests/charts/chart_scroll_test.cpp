// Looking back through a week of history in the chart window, as an operator does it: the time
// bar's arrows, trough, slider, keys, wheel and menu, the wheel over the chart, a selection that
// keeps its times, the window lengths while scrolled back, the hint of an empty chart and the
// texts of close traces.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <climits>
#include <cmath>
#include <string>

#include "charts/chart_fixture.h"
#include "charts/chart_image.h"
#include "charts/chart_input.h"
#include "charts/chart_output.h"
#include "charts/chart_painter.h"
#include "charts/monitor_window.h"
#include "charts/series_tree.h"
#include "charts/table_window.h"
#include "charts/time_bar.h"
#include "charts/window_length.h"
#include "kit/image_lists.h"
#include "platform/message_pump.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::BarPart;
using testing::ChartRig;
using testing::Wheel;

// Records 11 min 15 s apart: 1/128 day, exact in binary, so that the window starts a quarter
// of a day apart fall on records exactly.
constexpr TDateTime kRecordStep = 1.0 / 128;
constexpr int kWeekRecords = 7 * 128;
constexpr int kRecordsPerQuarterDay = 32;
constexpr TDateTime kSecond = 1.0 / 86400;

class ChartScroll : public ::testing::Test {
 protected:
  // A week of records up to a little before now; B1 holds the record's index.
  void WriteWeek() {
    first = std::floor((Now() - 7) / kRecordStep) * kRecordStep;
    std::vector<TSampleRecord> records;
    for (int i = 0; i < kWeekRecords; ++i) {
      TSampleRecord r;
      r.SampleTime = first + i * kRecordStep;
      r.RunStart = first;
      r.B[0] = int16_t(i);
      records.push_back(r);
    }
    chart.WriteSamples(records);
  }
  // `count` records ten seconds apart, the newest a minute ago.
  void WriteRecent(int count) {
    const TDateTime newest = Now() - 60 * kSecond;
    std::vector<TSampleRecord> records;
    for (int i = 0; i < count; ++i) {
      TSampleRecord r;
      r.SampleTime = newest - (count - 1 - i) * 10 * kSecond;
      r.RunStart = newest - (count - 1) * 10 * kSecond;
      records.push_back(r);
    }
    first = records.front().SampleTime;
    chart.WriteSamples(records);
  }
  std::unique_ptr<TFMonitor> Open() {
    auto window = std::make_unique<TFMonitor>(*chart.device, images.IOMon.mid(0, 3),
                                              LibraryDir() + "monitoring.cfg");
    window->resize(800, 500);
    window->show();
    return window;
  }
  void Choose(TFMonitor& window, const char* length) {
    window.WindowLength().Item(QString::fromUtf8(length))->trigger();
  }
  QString Range(const TMonitorModel& m) const {
    return DefaultDateTimeText(FromTDateTime(m.WindowStart)) + " -> " +
           DefaultDateTimeText(FromTDateTime(m.WindowEnd));
  }
  // The day window at bar position p of the week: it starts p quarters after the oldest record,
  // on record 32 p, and its samples were fetched from there.
  void ExpectDayAt(const TFMonitor& window, int p) {
    SCOPED_TRACE(p);
    const TMonitorModel& m = window.Model();
    EXPECT_EQ(window.TimeBar().Bar()->value(), p);
    EXPECT_EQ(m.WindowStart, first + p * 0.25);
    EXPECT_EQ(m.WindowEnd, m.WindowStart + 1.0);
    EXPECT_EQ(m.FirstFoundRecord, kRecordsPerQuarterDay * p);
    ASSERT_FALSE(m.ChartSamples.empty());
    EXPECT_EQ(m.ChartSamples.front().B[0], kRecordsPerQuarterDay * p);
    EXPECT_LE(m.ChartSamples.back().SampleTime, first + (kWeekRecords - 1) * kRecordStep);
    EXPECT_EQ(window.StatusText(1), Range(m));
  }

  ChartRig chart;
  TImageLists images;
  TDateTime first = 0;
  testing::LocaleGuard locale{testing::Polish()};
};

// A day's window over a week: the bar once kept the scale of the minute it started with, and a
// drag of a few pixels jumped decades ahead to an empty chart.
TEST_F(ChartScroll, ADayOverAWeekMovesAQuarterByArrowTroughKeysAndDrag) {  // #25
  WriteWeek();
  auto window = Open();
  QScrollBar* bar = window->TimeBar().Bar();
  Choose(*window, "1 dzień");
  ASSERT_TRUE(window->TimeBar().IsLive());
  // From the oldest record, a week minus less than a record before now, in quarter days: the
  // window at 24 quarters ends a record's time or less before now, the next one reaches it.
  EXPECT_EQ(bar->maximum(), 25);

  QTest::mouseClick(bar, Qt::LeftButton, {}, BarPart(bar, QStyle::SC_ScrollBarSubLine).center());
  EXPECT_FALSE(window->TimeBar().IsLive());
  ExpectDayAt(*window, 24);

  // The trough left of the slider: a page is a quarter too.
  const QRect slider = BarPart(bar, QStyle::SC_ScrollBarSlider);
  const QRect back = BarPart(bar, QStyle::SC_ScrollBarSubPage);
  ASSERT_GT(back.width(), 2);
  QTest::mouseClick(bar, Qt::LeftButton, {}, back.center());
  ExpectDayAt(*window, 23);

  QTest::keyClick(bar, Qt::Key_Home);
  ExpectDayAt(*window, 0);  // the oldest record's day, no earlier

  // The slider dragged a few pixels to the right moves a few quarters, nowhere near 2040.
  const QRect from = BarPart(bar, QStyle::SC_ScrollBarSlider);
  const QRect groove = BarPart(bar, QStyle::SC_ScrollBarGroove);
  const double perPosition = double(groove.width() - from.width()) / bar->maximum();
  ASSERT_GT(perPosition, 4) << slider.width();
  const QPoint grip = from.center();
  const QPoint to = grip + QPoint(int(std::lround(3 * perPosition)), 0);
  QTest::mousePress(bar, Qt::LeftButton, {}, grip);
  QTest::mouseMove(bar, to);
  EXPECT_TRUE(bar->isSliderDown());
  EXPECT_EQ(bar->toolTip(), Range(window->Model())) << "the range shows while dragging";
  QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
  EXPECT_TRUE(bar->toolTip().isEmpty());
  ASSERT_GE(bar->value(), 2);
  ASSERT_LE(bar->value(), 4);
  ExpectDayAt(*window, bar->value());

  // The far right end is the live day again.
  QTest::keyClick(bar, Qt::Key_End);
  EXPECT_TRUE(window->TimeBar().IsLive());
  EXPECT_NEAR(window->Model().WindowEnd, Now(), 5 * kSecond);
}

// The keys move time wherever the chart window's focus is but in its trees: as the window opens
// and after a click on the chart, the arrows left and right and Page Up/Down move a quarter back
// or on, Home to the oldest record, End to the live view, each movement ending with the new
// window's samples. (The focus was on the series tree and the keys moved nothing.)
TEST_F(ChartScroll, TheKeysOverTheChartMoveTimeAsOnTheBar) {
  WriteWeek();
  auto window = Open();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  Choose(*window, "1 dzień");
  ASSERT_TRUE(window->TimeBar().IsLive());
  QWidget* const focusAtTheStart = QApplication::focusWidget();
  ASSERT_NE(focusAtTheStart, nullptr);
  EXPECT_TRUE(focusAtTheStart == window->Image() || focusAtTheStart == window->TimeBar().Bar())
      << focusAtTheStart->metaObject()->className();
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Left);
  ExpectDayAt(*window, 24);
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_PageUp);
  ExpectDayAt(*window, 23);
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_PageDown);
  ExpectDayAt(*window, 24);
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Home);
  ExpectDayAt(*window, 0);

  // The tree takes the keys while it has the focus; a click on the chart gives them back.
  window->SeriesTree()->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == window->SeriesTree(); }, 5000));
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_End);
  ExpectDayAt(*window, 0);
  QTest::mouseClick(window->Image(), Qt::LeftButton, {}, QPoint(60, 60));
  ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == window->Image(); }, 5000));
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Right);
  ExpectDayAt(*window, 1);
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_End);
  EXPECT_TRUE(window->TimeBar().IsLive());
}

// The wheel over the bar once moved it without ending the movement: the chart showed its grid
// and nothing was fetched. Over the chart it moves time as over the bar.
TEST_F(ChartScroll, TheWheelOverTheBarAndTheChartFetchesTheNewWindow) {  // #25
  WriteWeek();
  auto window = Open();
  QScrollBar* bar = window->TimeBar().Bar();
  TChartImage* image = window->Image();
  Choose(*window, "1 dzień");
  QTest::mouseClick(bar, Qt::LeftButton, {}, BarPart(bar, QStyle::SC_ScrollBarSubLine).center());
  ExpectDayAt(*window, 24);

  Wheel(bar, bar->rect().center(), 120);  // away from the operator: back in time
  ExpectDayAt(*window, 23);
  Wheel(bar, bar->rect().center(), -120);
  ExpectDayAt(*window, 24);

  const QPoint inPlot(window->Model().PlotWidth / 2, window->Model().TopMargin + 50);
  Wheel(image, inPlot, 120);
  ExpectDayAt(*window, 23);
  Wheel(image, inPlot, 120);
  ExpectDayAt(*window, 22);

  // "Otwórz w tabeli" opens the table at the shown window's first sample.
  TFTable table(*chart.device, QApplication::font());
  table.resize(600, 400);
  table.show();
  window->OpenTable = [&table](TKVRDevice&, int firstRecord) { table.ShowFromRecord(firstRecord); };
  window->TableAction()->trigger();
  const int rows = table.RowCount();
  const int firstShown = kRecordsPerQuarterDay * 22;
  EXPECT_EQ(table.CellText(0, rows - 1),
            " " + DefaultDateTimeText(FromTDateTime(first + firstShown * kRecordStep)));
}

// "Przewiń tutaj" and the other entries of the bar's own menu move the chart as any movement.
TEST_F(ChartScroll, TheBarsOwnMenuMovesTheChart) {  // #25
  WriteWeek();
  auto window = Open();
  QScrollBar* bar = window->TimeBar().Bar();
  Choose(*window, "1 dzień");
  const auto choose = [&](int item, QPoint at) {
    QTimer::singleShot(0, bar, [item] {
      PumpUntil([] { return QApplication::activePopupWidget() != nullptr; }, 5000);
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) {
        ADD_FAILURE() << "the bar's menu did not open";
        return;
      }
      menu->setActiveAction(menu->actions().value(item));
      QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &event);
  };
  const QRect groove = BarPart(bar, QStyle::SC_ScrollBarGroove);
  choose(0, QPoint(groove.left() + groove.width() / 3, groove.center().y()));  // "Przewiń tutaj"
  ASSERT_GT(bar->value(), 0);
  ASSERT_LT(bar->value(), bar->maximum());
  ExpectDayAt(*window, bar->value());
  choose(2, groove.center());  // the left edge
  ExpectDayAt(*window, 0);
}

// Ctrl + wheel zooms: scrolled back around the time under the cursor, live keeping the live view.
TEST_F(ChartScroll, CtrlWheelZoomsAroundTheCursorOrKeepsTheViewLive) {  // #25
  WriteWeek();
  auto window = Open();
  QScrollBar* bar = window->TimeBar().Bar();
  TChartImage* image = window->Image();
  TMonitorModel& m = window->Model();
  Choose(*window, "1 dzień");
  QTest::mouseClick(bar, Qt::LeftButton, {}, BarPart(bar, QStyle::SC_ScrollBarSubLine).center());
  ExpectDayAt(*window, 24);

  // The cursor a quarter into the plot: six hours after the window's start.
  const int x = m.PlotWidth / 4;
  const TDateTime at = m.WindowStart + m.XToTime(x);
  Wheel(image, QPoint(x, m.TopMargin + 50), 120, Qt::ControlModifier);
  EXPECT_EQ(m.WindowSpan, 0.5);
  EXPECT_NEAR(m.WindowStart + m.XToTime(x), at, 1e-9);
  EXPECT_FALSE(window->TimeBar().IsLive());
  // Fetched from the first record at or after the new start.
  EXPECT_EQ(m.FirstFoundRecord, int(std::ceil((m.WindowStart - first) / kRecordStep - 1e-9)));
  // One notch back out: the day it was.
  Wheel(image, QPoint(x, m.TopMargin + 50), -120, Qt::ControlModifier);
  EXPECT_EQ(m.WindowSpan, 1.0);
  EXPECT_NEAR(m.WindowStart, first + 24 * 0.25, 1e-9);
  // A step of the bar is now a quarter of the new window.
  Wheel(image, QPoint(x, m.TopMargin + 50), 120, Qt::ControlModifier);
  const TDateTime start = m.WindowStart;
  QTest::mouseClick(bar, Qt::LeftButton, {}, BarPart(bar, QStyle::SC_ScrollBarSubLine).center());
  EXPECT_NEAR(m.WindowStart, start - 0.125, 1e-9);

  // Live, the window keeps ending now.
  QTest::keyClick(bar, Qt::Key_End);
  ASSERT_TRUE(window->TimeBar().IsLive());
  Wheel(image, QPoint(x, m.TopMargin + 50), 120, Qt::ControlModifier);
  EXPECT_EQ(m.WindowSpan, 0.25);
  EXPECT_TRUE(window->TimeBar().IsLive());
  EXPECT_NEAR(m.WindowEnd, Now(), 5 * kSecond);
}

// A selection made, then the window moved by the bar, then the menu opened with the right button:
// the selection once snapped back to its old pixel columns, a range nobody chose.
TEST_F(ChartScroll, ASelectionKeepsItsTimesWhenTheWindowMoves) {  // #25
  WriteWeek();
  auto window = Open();
  QScrollBar* bar = window->TimeBar().Bar();
  TChartImage* image = window->Image();
  TMonitorModel& m = window->Model();
  Choose(*window, "1 dzień");
  QTest::mouseClick(bar, Qt::LeftButton, {}, BarPart(bar, QStyle::SC_ScrollBarSubLine).center());
  ExpectDayAt(*window, 24);
  const int y = m.TopMargin + m.PlotHeight / 3;
  QTest::mousePress(image, Qt::LeftButton, {}, QPoint(100, y));
  QTest::mouseMove(image, QPoint(150, y));
  QTest::mouseMove(image, QPoint(200, y));
  QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(200, y));
  ASSERT_TRUE(m.SelectionValid);
  const TDateTime start = first + 6 + 100.0 / m.PlotWidth, end = first + 6 + 200.0 / m.PlotWidth;
  EXPECT_NEAR(m.SelStart, start, 1e-9);
  EXPECT_NEAR(m.SelEnd, end, 1e-9);

  QTest::mouseClick(bar, Qt::LeftButton, {}, BarPart(bar, QStyle::SC_ScrollBarSubLine).center());
  ExpectDayAt(*window, 23);
  EXPECT_NEAR(m.SelStart, start, 1e-9);
  EXPECT_NEAR(m.SelEnd, end, 1e-9);
  // The highlight follows the time: a quarter of the plot further right.
  const int middle = (m.XOf(start) + m.XOf(end)) / 2;
  EXPECT_NEAR(middle, 150 + m.PlotWidth / 4, 1);
  EXPECT_EQ(testing::PixelAt(m.Bitmap, middle, m.TopMargin + 25), testing::Rgb(0, 0, 48));
  EXPECT_EQ(testing::PixelAt(m.Bitmap, 150, m.TopMargin + 25), testing::Rgb(0, 0, 0));

  QTest::mouseClick(image, Qt::RightButton, {}, QPoint(300, y));
  EXPECT_TRUE(window->PopupMenu()->isVisible());
  window->PopupMenu()->close();
  EXPECT_TRUE(m.SelectionValid);
  EXPECT_NEAR(m.SelStart, start, 1e-9);
  EXPECT_NEAR(m.SelEnd, end, 1e-9);
  // "Eksportuj zakres..." offers it, to whole seconds.
  QDateTime from, to;
  window->Output().OfferedPeriod(&from, &to);
  EXPECT_LE(std::abs(ToTDateTime(from) - start), kSecond);
  EXPECT_LE(std::abs(ToTDateTime(to) - end), kSecond);
  // "Zaznaczenie" zooms to it.
  window->ValidateMenu();
  ASSERT_TRUE(window->ZoomAction()->isEnabled());
  window->ZoomAction()->trigger();
  EXPECT_NEAR(m.WindowStart, start, 1e-9);
  EXPECT_NEAR(m.WindowEnd, end, 1e-9);
}

// A zoom to the last minutes and then a longer window lower the bar's maximum; Qt's clamping
// once made such a view live, and the next sample carried it away. It stays where it is.
TEST_F(ChartScroll, ARecentSelectionStaysPutWhenTheWindowGrows) {  // #25
  WriteRecent(200);
  auto window = Open();
  QScrollBar* bar = window->TimeBar().Bar();
  TChartImage* image = window->Image();
  TMonitorModel& m = window->Model();
  Choose(*window, "15 minut");
  ASSERT_TRUE(window->TimeBar().IsLive());
  // The last fifth of the plot: the three minutes before now.
  const int y = m.TopMargin + m.PlotHeight / 3;
  const int from = m.PlotWidth * 4 / 5, to = m.PlotWidth - 2;
  QTest::mousePress(image, Qt::LeftButton, {}, QPoint(from, y));
  QTest::mouseMove(image, QPoint(to, y));
  QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(to, y));
  window->ValidateMenu();
  ASSERT_TRUE(window->ZoomAction()->isEnabled());
  window->ZoomAction()->trigger();
  EXPECT_FALSE(window->TimeBar().IsLive());
  EXPECT_NEAR(m.WindowStart, m.SelStart, 1e-9);
  const TDateTime middle = (m.SelStart + m.SelEnd) / 2;
  const int zoomedMaximum = bar->maximum();

  for (const char* length : {"1 godzinę", "1 dzień", "tydzień"}) {
    SCOPED_TRACE(length);
    Choose(*window, length);
    EXPECT_LT(bar->maximum(), zoomedMaximum) << "a longer window, fewer steps";
    EXPECT_FALSE(window->TimeBar().IsLive());
    // The window around the selection's middle, ending by now at the latest.
    EXPECT_LE(m.WindowStart, middle);
    EXPECT_GE(m.WindowEnd, middle);
    EXPECT_LE(m.WindowEnd, Now());
    const TDateTime start = m.WindowStart;
    window->UpdateFromDevice(dcPassDone);
    EXPECT_EQ(m.WindowStart, start) << "a stored sample leaves it where it is";
    EXPECT_FALSE(window->TimeBar().IsLive());
  }
}

// A new chart shows nothing until a series is ticked: it says where they are ticked.
TEST_F(ChartScroll, AChartWithNoSeriesTickedSaysWhereToTickThem) {  // #25
  WriteWeek();
  auto window = Open();
  TMonitorModel& m = window->Model();
  Choose(*window, "1 dzień");
  // The hint's grey, anywhere in the middle band of the plot.
  const auto hintPixels = [&m] {
    int count = 0;
    const int top = m.TopMargin + m.PlotHeight / 2 - 20, bottom = top + 40;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < m.PlotWidth; ++x) {
        const QRgb p = testing::PixelAt(m.Bitmap, x, y);
        if (qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) > 64) ++count;
      }
    return count;
  };
  EXPECT_GT(hintPixels(), 50);

  // B1 ticked with the mouse on its check image: drawn at once, and the hint goes.
  TSeriesTree* tree = window->SeriesTree();
  QTreeWidgetItem* b1 = m.Series[kSeriesB].Node;
  ASSERT_NE(b1, nullptr);
  tree->scrollToItem(b1);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->IconRect(b1).center());
  ASSERT_TRUE(m.Series[kSeriesB].Visible);
  EXPECT_EQ(hintPixels(), 0);
}

TEST(SpreadTexts, TextsThatWouldCoverEachOtherStandOneBelowTheOther) {  // #25
  const struct {
    const char* name;
    std::vector<int> wished;
    std::vector<int> tops;
    std::vector<bool> moved;
  } cases[] = {
      {"apart already", {10, 40, 100}, {10, 40, 100}, {false, false, false}},
      // 100, 102 and 104 less 0, 13 and 26: a mean of 89.
      {"three close", {100, 102, 104}, {89, 102, 115}, {true, true, true}},
      {"in any order", {104, 100, 102}, {115, 89, 102}, {true, true, true}},
      // The pair around 51, then 60 joins it: 50, 52, 60 less 0, 13, 26 gives 41.
      {"a run that grows", {50, 52, 60, 200}, {41, 54, 67, 200}, {true, true, true, false}},
      // Near the top a run keeps within the bitmap.
      {"at the top", {-5, 0}, {0, 13}, {true, true}},
      // 200 is the lowest top of a 213-pixel bitmap.
      {"at the bottom", {205, 210}, {187, 200}, {true, true}},
      {"a text alone stays outside", {-20, 300}, {-20, 300}, {false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<bool> moved;
    EXPECT_EQ(SpreadTexts(c.wished, 13, 213, &moved), c.tops);
    EXPECT_EQ(moved, c.moved);
  }
}

// Six B series within 3 °C once printed their values into one unreadable block at the right
// edge; each text now has a row of its own, joined to its trace by a line in its colour.
TEST_F(ChartScroll, TextsOfSixCloseTracesAreMovedApartWithLeaderLines) {  // #25
  WriteWeek();
  chart.device->SetRegisterCounts(6, 0, 0, 0, 0, 0, 0);
  chart.device->SetModel(23);
  auto window = Open();
  TMonitorModel& m = window->Model();
  const int colours[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                             {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  for (int i = 0; i < 6; ++i) {
    m.Series[kSeriesB + i].Visible = 1;
    m.Series[kSeriesB + i].SetColor(ColorRefOf(colours[i][0], colours[i][1], colours[i][2]));
    chart.device->Sample.B[i] = int16_t(210 + 6 * i);  // 21,0 ... 24,0 °C
  }
  window->UpdateFromDevice(dcPassDone);  // a live pass, with the markers
  const int xr = m.PlotWidth;
  // Between the marker and the moved text every series has its leader line.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const QRgb colour = testing::Rgb(colours[i][0], colours[i][1], colours[i][2]);
    bool found = false;
    for (int y = 0; y < m.Bitmap.height() && !found; ++y)
      found = testing::PixelAt(m.Bitmap, xr + 9, y) == colour;
    EXPECT_TRUE(found);
  }
  // And the texts stand in rows that do not cover each other: each colour's text rows are its
  // own, in the column of the moved texts.
  // Texts are smoothed: a pixel of a text has its colour's full channels bright and alike, and
  // the others dark.
  const auto tinted = [](QRgb p, const int* colour) {
    const int channels[3] = {qRed(p), qGreen(p), qBlue(p)};
    int lit = -1;
    for (int c = 0; c < 3; ++c) {
      if (colour[c] == 0 && channels[c] > 40) return false;
      if (colour[c] == 255) {
        if (channels[c] < 100) return false;
        if (lit >= 0 && std::abs(channels[c] - lit) > 40) return false;
        lit = channels[c];
      }
    }
    return true;
  };
  std::vector<std::pair<int, int>> rowsOf(6, {INT_MAX, -1});
  for (int y = m.TopMargin; y < m.Bitmap.height(); ++y)  // below the green times of the axis
    for (int x = xr + 14; x < std::min(xr + 60, m.Bitmap.width()); ++x)
      for (int i = 0; i < 6; ++i)
        if (tinted(testing::PixelAt(m.Bitmap, x, y), colours[i])) {
          rowsOf[size_t(i)].first = std::min(rowsOf[size_t(i)].first, y);
          rowsOf[size_t(i)].second = std::max(rowsOf[size_t(i)].second, y);
        }
  for (int i = 0; i < 6; ++i)
    for (int j = i + 1; j < 6; ++j) {
      SCOPED_TRACE(std::to_string(i) + " and " + std::to_string(j));
      ASSERT_GE(rowsOf[size_t(i)].second, 0);
      const bool apart = rowsOf[size_t(i)].second < rowsOf[size_t(j)].first ||
                         rowsOf[size_t(j)].second < rowsOf[size_t(i)].first;
      EXPECT_TRUE(apart);
    }
}

}  // namespace
}  // namespace scopera
