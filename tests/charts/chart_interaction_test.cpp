// Moving through time in the chart window: the time bar and its mapping, the live view, the
// window lengths, selection and zoom, the time read-out, the jump to the table, and closing
// during a drawing pass.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include "charts/alarm_tree.h"
#include "charts/chart_fixture.h"
#include "charts/chart_image.h"
#include "charts/chart_painter.h"
#include "charts/monitor_window.h"
#include "charts/selection_zoom.h"
#include "charts/series_tree.h"
#include "charts/table_window.h"
#include "charts/time_bar.h"
#include "charts/window_length.h"
#include "kit/image_lists.h"
#include "platform/message_pump.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::ChartRig;

constexpr TDateTime kSecond = 1.0 / 86400;

void Mouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
           Qt::MouseButtons buttons) {
  QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

class ChartInteraction : public ::testing::Test {
 protected:
  // `count` records ten seconds apart, the newest a minute ago; B1 holds the record's index.
  void WriteRecords(int count) {
    const TDateTime newest = Now() - 60 * kSecond;
    std::vector<TSampleRecord> records;
    for (int i = 0; i < count; ++i) {
      TSampleRecord r;
      r.SampleTime = newest - (count - 1 - i) * 10 * kSecond;
      r.RunStart = records.empty() ? r.SampleTime : records.front().SampleTime;
      r.B[0] = int16_t(i);
      records.push_back(r);
    }
    times.clear();
    for (const TSampleRecord& r : records) times.push_back(r.SampleTime);
    chart.WriteSamples(records);
  }
  std::unique_ptr<TFMonitor> Open() {
    auto window = std::make_unique<TFMonitor>(*chart.device, images.IOMon.mid(0, 3),
                                              LibraryDir() + "monitoring.cfg");
    window->resize(800, 500);
    window->show();
    return window;
  }
  std::unique_ptr<TFTable> OpenTable(int height) {
    auto table = std::make_unique<TFTable>(*chart.device, QApplication::font());
    table->resize(600, height);
    table->show();
    return table;
  }
  QString Range(const TMonitorModel& m) const {
    return DefaultDateTimeText(FromTDateTime(m.WindowStart)) + " -> " +
           DefaultDateTimeText(FromTDateTime(m.WindowEnd));
  }

  ChartRig chart;
  TImageLists images;
  std::vector<TDateTime> times;
  testing::LocaleGuard locale{testing::Polish()};
};

TEST_F(ChartInteraction, TimeBarPositionsStepAQuarterWindowFromTheOldestRecord) {  // #15
  WriteRecords(200);
  auto window = Open();
  TMonitorModel& m = window->Model();
  QScrollBar* bar = window->TimeBar().Bar();
  const TDateTime first = chart.device->FirstRecTime;
  EXPECT_DOUBLE_EQ(first, times.front());
  EXPECT_TRUE(window->TimeBar().IsLive());
  // One minute's window in quarter-minute steps from the oldest record, 2050 s before now. The
  // maximum is the live window, the first position whose window reaches now: the window at
  // 1990 s (133 steps less a third) still ends before it.  // #25
  EXPECT_EQ(bar->maximum(), 133);

  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  const int position = bar->value();
  EXPECT_EQ(position, bar->maximum() - 1);
  EXPECT_FALSE(window->TimeBar().IsLive());
  EXPECT_NEAR(m.WindowStart, first + position * 15 * kSecond, 1e-9);
  EXPECT_NEAR(m.WindowEnd - m.WindowStart, 60 * kSecond, 1e-9);
  EXPECT_EQ(window->StatusText(1), Range(m));
  EXPECT_TRUE(bar->toolTip().isEmpty());  // the movement ended

  // While dragging, the hint shows the range; its end clears it.
  window->TimeBar().Scroll(4);
  EXPECT_NEAR(m.WindowStart, first + 60 * kSecond, 1e-9);
  EXPECT_EQ(bar->toolTip(), Range(m));
  window->TimeBar().EndOfMovement();
  EXPECT_TRUE(bar->toolTip().isEmpty());
}

TEST_F(ChartInteraction, StoredSamplesMoveOnlyTheLiveView) {  // #15
  WriteRecords(200);
  auto window = Open();
  TMonitorModel& m = window->Model();
  QScrollBar* bar = window->TimeBar().Bar();
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  const TDateTime start = m.WindowStart;
  chart.device->Sample.AlarmWord = 0x201;
  chart.device->Sample.B[0] = 215;

  window->UpdateFromDevice(dcPassDone);
  EXPECT_EQ(m.WindowStart, start);
  EXPECT_EQ(window->AlarmTree()->Root()->childCount(), 0);
  EXPECT_EQ(window->Model().Series[64].Node->text(0), "B1");

  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // back at the maximum
  ASSERT_TRUE(window->TimeBar().IsLive());
  const TDateTime before = Now();
  window->UpdateFromDevice(dcPassDone);
  const TDateTime after = Now();
  EXPECT_GE(m.WindowEnd, before);
  EXPECT_LE(m.WindowEnd, after);
  EXPECT_EQ(window->AlarmTree()->Root()->childCount(), 2);
  EXPECT_EQ(window->Model().Series[64].Node->text(0), QString::fromUtf8("B1: 21,5°C"));
  EXPECT_EQ(window->StatusText(1), Range(m));
  // Reports without a completed pass change nothing.
  const TDateTime end = m.WindowEnd;
  window->UpdateFromDevice(dcInputRegs);
  EXPECT_EQ(m.WindowEnd, end);
}

// A device that stops answering completes no pass: the live chart once stood still at its last
// answer, looking current. Its time-outs move the window on to now, and the markers give way to
// a note that it does not answer; a window scrolled back stays where it is.
TEST_F(ChartInteraction, TimeOutsKeepTheLiveViewMovingWithoutCurrentValues) {
  WriteRecords(200);
  auto window = Open();
  TMonitorModel& m = window->Model();
  ASSERT_TRUE(window->TimeBar().IsLive());
  window->UpdateFromDevice(dcPassDone);
  const TDateTime answered = m.WindowEnd;
  ASSERT_TRUE(PumpUntil([&] { return Now() > answered; }, 5000));

  chart.device->Connected = false;
  const TDateTime before = Now();
  window->UpdateFromDevice(dcNoAnswer);
  EXPECT_GE(m.WindowEnd, before) << "moved on to now";
  EXPECT_EQ(window->StatusText(1), Range(m));

  QScrollBar* bar = window->TimeBar().Bar();
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  const TDateTime start = m.WindowStart;
  window->UpdateFromDevice(dcNoAnswer);
  EXPECT_EQ(m.WindowStart, start);
}

// The days items once only set the length and left the picture to the next sample: the bar kept
// the scale of the minute it had. Every length is now shown at once, the live view staying live.
TEST_F(ChartInteraction, EveryWindowLengthIsShownAtOnceAndTheLiveViewStaysLive) {  // #25
  WriteRecords(20);
  auto window = Open();
  TMonitorModel& m = window->Model();
  QScrollBar* bar = window->TimeBar().Bar();
  const struct {
    const char* item;
    TDateTime span;
  } lengths[] = {
      {"1 dzień", 1.0},       {"15 minut", 1.0 / 96},
      {"tydzień", 7.0},       {"miesiąc", double(QDate::currentDate().daysInMonth())},
      {"3 godziny", 1.0 / 8},
  };
  for (const auto& length : lengths) {
    SCOPED_TRACE(length.item);
    const TDateTime before = Now();
    window->WindowLength().Item(QString::fromUtf8(length.item))->trigger();
    const TDateTime after = Now();
    EXPECT_EQ(m.WindowSpan, length.span);
    EXPECT_GE(m.WindowEnd, before);
    EXPECT_LE(m.WindowEnd, after);
    EXPECT_NEAR(m.WindowEnd - m.WindowStart, length.span, 1e-9);
    EXPECT_TRUE(window->TimeBar().IsLive());
    // The twenty records lie within the last four minutes: a window of a quarter hour or more
    // holds them all, drawn at once.
    EXPECT_EQ(m.FirstFoundRecord, 0);
    EXPECT_FALSE(m.ChartSamples.empty());
    EXPECT_EQ(window->StatusText(1), Range(m));
    // Nothing recorded before the window: one step back shows the oldest record's window.
    EXPECT_EQ(bar->maximum(), 1);
  }
}

TEST_F(ChartInteraction, ZoomLeavesTheLiveViewAndAnHourItemKeepsItLeft) {  // #15
  WriteRecords(600);  // 100 minutes: the hour around the selection lies within them  // #25
  auto window = Open();
  TMonitorModel& m = window->Model();
  QScrollBar* bar = window->TimeBar().Bar();
  m.SelStart = Now() - 50 * 60 * kSecond;
  m.SelEnd = m.SelStart + 10 * 60 * kSecond;
  m.SelectionValid = true;
  window->ValidateMenu();
  ASSERT_TRUE(window->ZoomAction()->isEnabled());

  window->ZoomAction()->trigger();
  EXPECT_EQ(m.WindowStart, m.SelStart);
  EXPECT_EQ(m.WindowEnd, m.SelEnd);
  EXPECT_NEAR(m.WindowSpan, 10 * 60 * kSecond, 1e-9);
  EXPECT_TRUE(m.SelectionValid);
  // The window ends forty minutes before now: sixteen steps of two and a half minutes to the
  // last window before now, one more to the live view.  // #25
  EXPECT_EQ(bar->maximum() - bar->value(), 17);
  EXPECT_FALSE(window->TimeBar().IsLive());

  // "1 godzinę" keeps the view where it is: the hour around the selection's middle, 45 minutes
  // ago, not the hour ending now, and not live.  // #25
  const TDateTime middle = (m.SelStart + m.SelEnd) / 2;
  window->WindowLength().Item(QString::fromUtf8("1 godzinę"))->trigger();
  EXPECT_NEAR(m.WindowEnd - m.WindowStart, 1.0 / 24, 1e-9);
  EXPECT_NEAR(m.WindowStart, middle - 30 * 60 * kSecond, 1e-9);
  EXPECT_FALSE(window->TimeBar().IsLive());
  const TDateTime start = m.WindowStart;
  window->UpdateFromDevice(dcPassDone);
  EXPECT_EQ(m.WindowStart, start);
}

TEST_F(ChartInteraction, SelectionOfFourSecondsKeepsZoomDisabled) {  // #15
  WriteRecords(20);
  auto window = Open();
  TMonitorModel& m = window->Model();
  TChartImage* image = window->Image();
  const int plot = m.PlotWidth;
  ASSERT_GT(plot, 40);
  // One second per pixel column.
  m.WindowStart = Now() - plot * kSecond;
  m.WindowEnd = m.WindowStart + plot * kSecond;
  const auto select = [&](int from, int to) {
    Mouse(image, QEvent::MouseButtonPress, {from, 100}, Qt::LeftButton, Qt::LeftButton);
    Mouse(image, QEvent::MouseMove, {to, 100}, Qt::NoButton, Qt::LeftButton);
    Mouse(image, QEvent::MouseButtonRelease, {to, 100}, Qt::LeftButton, Qt::NoButton);
    window->ValidateMenu();
  };

  select(10, 14);
  EXPECT_TRUE(m.SelectionValid);
  EXPECT_NEAR((m.SelEnd - m.SelStart) / kSecond, 4, 1e-6);
  EXPECT_FALSE(window->ZoomAction()->isEnabled());

  select(14, 9);  // leftwards: the same range the other way round, five seconds
  EXPECT_NEAR((m.SelEnd - m.SelStart) / kSecond, 5, 1e-6);
  EXPECT_NEAR(m.SelStart, m.WindowStart + 9 * kSecond, 1e-9);
  EXPECT_TRUE(window->ZoomAction()->isEnabled());

  select(20, 20);  // a click: a selection of no length
  EXPECT_TRUE(m.SelectionValid);
  EXPECT_EQ(m.SelStart, m.SelEnd);
  EXPECT_FALSE(window->ZoomAction()->isEnabled());

  // Moves right of the plot or into the margins do not stretch it.
  Mouse(image, QEvent::MouseButtonPress, {30, 100}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(image->SelShapeStart.Visible);
  Mouse(image, QEvent::MouseMove, {plot + 3, 100}, Qt::NoButton, Qt::LeftButton);
  Mouse(image, QEvent::MouseMove, {35, 20}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(m.SelCursorX, 30);
  Mouse(image, QEvent::MouseMove, {36, 100}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(image->SelShapeStop.Rect.left(), 36);
  EXPECT_EQ(image->SelShapeStop.Rect.height(), m.PlotHeight);
  // The right button held drops it all.
  Mouse(image, QEvent::MouseMove, {37, 100}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
  EXPECT_FALSE(m.SelectionValid);
  EXPECT_EQ(m.SelAnchorX, -1);
  EXPECT_FALSE(image->SelShapeStart.Visible);
}

TEST_F(ChartInteraction, TimeReadOutFollowsTheMouseOverThePlotOnly) {  // #15
  WriteRecords(20);
  auto window = Open();
  TMonitorModel& m = window->Model();
  m.WindowStart = 45000.5;  // 12:00
  m.WindowEnd = m.WindowStart + m.PlotWidth * kSecond;
  Mouse(window->Image(), QEvent::MouseMove, {9, 100}, Qt::NoButton, Qt::NoButton);
  // x + 1 columns after the start: 12:00:10.
  EXPECT_EQ(window->StatusText(3), DefaultDateTimeText(FromTDateTime(45000.5 + 10 * kSecond)));
  Mouse(window->Image(), QEvent::MouseMove, {m.PlotWidth, 100}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(window->StatusText(3), DefaultDateTimeText(FromTDateTime(45000.5 + 10 * kSecond)));
}

TEST_F(ChartInteraction, OpenInTableOnAShortFileLandsAtPositionZero) {  // #15
  WriteRecords(5);
  auto window = Open();
  auto table = OpenTable(400);
  ASSERT_EQ(table->RowCount(), 6);  // fewer records than rows: one row each and the header
  window->OpenTable = [&](TKVRDevice&, int first) { table->ShowFromRecord(first); };
  TMonitorModel& m = window->Model();
  m.WindowStart = times.front();
  m.WindowEnd = times.back();
  window->Redraw(kDrawFull);
  ASSERT_EQ(m.FirstFoundRecord, 0);

  window->TableAction()->trigger();
  EXPECT_EQ(table->SampleBar()->maximum(), 0);
  EXPECT_EQ(table->SampleBar()->value(), 0);
  EXPECT_EQ(table->CellText(0, 1), " " + DefaultDateTimeText(FromTDateTime(times[4])));
  EXPECT_EQ(table->CellText(0, 5), " " + DefaultDateTimeText(FromTDateTime(times[0])));
}

TEST_F(ChartInteraction, OpenInTableShowsTheChartsFirstSampleInTheLastRow) {  // #15
  WriteRecords(300);
  auto window = Open();
  auto table = OpenTable(400);
  window->OpenTable = [&](TKVRDevice&, int first) { table->ShowFromRecord(first); };
  TMonitorModel& m = window->Model();
  m.WindowStart = times[120];
  m.WindowEnd = times[220];
  window->Redraw(kDrawFull);
  ASSERT_EQ(m.FirstFoundRecord, 120);
  const int rows = table->RowCount();
  ASSERT_LT(rows, 100);

  window->TableAction()->trigger();
  EXPECT_EQ(table->SampleBar()->maximum(), 300 - rows + 1);  // #25
  EXPECT_EQ(table->SampleBar()->value(), 300 - 120 - rows + 1);
  EXPECT_EQ(table->CellText(0, rows - 1), " " + DefaultDateTimeText(FromTDateTime(times[120])));
  EXPECT_EQ(table->CellText(1, rows - 1), " 12,0");  // B1 holds the index
}

TEST_F(ChartInteraction, ForceLinearityIsTickedByItsItem) {  // #15
  WriteRecords(5);
  auto window = Open();
  EXPECT_FALSE(window->Model().ForceLinearity);
  window->LinearityAction()->trigger();
  EXPECT_TRUE(window->LinearityAction()->isChecked());
  EXPECT_TRUE(window->Model().ForceLinearity);
  window->LinearityAction()->trigger();
  EXPECT_FALSE(window->Model().ForceLinearity);
}

// The pass waits for the sample file and lets events in; a close asked for meanwhile cannot wait
// for the pass below it on the stack, so the window closes once the pass is over.
TEST_F(ChartInteraction, CloseAskedDuringADrawingPassHappensAfterIt) {  // #15
  WriteRecords(20);
  auto window = Open();
  window->Model().WindowStart = times.front();
  window->Model().WindowEnd = times.back();
  chart.device->FileState = fsAppend;  // another operation holds the file
  bool openDuringPass = false;
  bool drawingDuringPass = false;
  QTimer::singleShot(0, window.get(), [&] {
    window->close();
    openDuringPass = window->isVisible();
    drawingDuringPass = window->Model().Drawing;
    chart.device->FileState = fsIdle;  // the other operation ends
  });
  window->Redraw(kDrawFull);
  EXPECT_TRUE(openDuringPass);
  EXPECT_TRUE(drawingDuringPass);
  EXPECT_FALSE(window->Model().Drawing);
  EXPECT_FALSE(window->Model().ChartSamples.empty());  // the pass finished its search
  EXPECT_TRUE(PumpUntil([&] { return !window->isVisible(); }, 5000));
  EXPECT_EQ(window->Device(), nullptr);
  EXPECT_TRUE(QFileInfo::exists(LibraryDir() + "monitoring.cfg"));
}

}  // namespace
}  // namespace scopera
