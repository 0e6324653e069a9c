// A drawing pass of the chart, probed pixel by pixel on small hand-made sample files. Every
// expected coordinate is worked out from the chart's rules for this geometry:
//
//   bitmap 278 x 310: PlotWidth = 278 - 150 = 128, PlotHeight = 310 - 40 - 20 = 250,
//   k = 250 / 125 = 2, Base = trunc(250 * 0.8) + 40 = 240, so ValueToY(v) = 240 - trunc(v / 5):
//   0.0 -> 240, 20.0 -> 200, 50.0 -> 140, 100.0 -> 40, -25.0 -> 290;
//   a window of one day from a midnight: TimeToX(j / 128 day) = j.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <cmath>

#include "charts/chart_canvas.h"
#include "charts/chart_fixture.h"
#include "charts/chart_painter.h"

namespace scopera {
namespace {

using testing::At;
using testing::kColumn;
using testing::kDay;
using testing::PixelAt;
using testing::Rgb;

const QRgb kBlack = Rgb(0, 0, 0);
const QRgb kGreen = Rgb(0, 255, 0);      // Q and E series
const QRgb kGreenShade = Rgb(0, 85, 0);  // 255 / 3
const QRgb kRed = Rgb(255, 0, 0);        // B series
const QRgb kRedShade = Rgb(85, 0, 0);

// Slots of the device of the rig (Q1, Q2, D1; E1, E2; B1, B2 ...).
constexpr int kQ2 = 1;
constexpr int kE2 = 49;
constexpr int kP1 = 16;
constexpr int kY1 = 32;
constexpr int kB1 = 64;

class ChartDrawing : public ::testing::Test {
 protected:
  ChartDrawing() : model(chart.device) {
    for (int slot = 0; slot < kSeriesSlots; ++slot)
      model.Series[slot] = DefaultSeries(SlotInfo(*chart.device, slot).Kind);
    model.Bitmap = QImage(278, 310, QImage::Format_RGB32);
    ShowDay(kDay, kDay + 1);
  }

  void ShowDay(TDateTime start, TDateTime end) {
    model.WindowStart = start;
    model.WindowEnd = end;
    model.WindowSpan = end - start;
  }
  void Show(int slot) { model.Series[slot].Visible = 1; }
  QRgb Pixel(int x, int y) const { return PixelAt(model.Bitmap, x, y); }

  testing::ChartRig chart;
  TMonitorModel model;
};

TEST_F(ChartDrawing, ZeroLineAndFiftyLineLieWhereTheScaleSays) {  // #15
  chart.WriteSamples({At(10), At(11)});
  DrawChart(model, kDrawFull);
  EXPECT_EQ(model.PlotWidth, 128);
  EXPECT_EQ(model.PlotHeight, 250);
  EXPECT_EQ(Pixel(60, 240), Rgb(0, 96, 0));  // 0.0
  EXPECT_EQ(Pixel(60, 239), kBlack);
  EXPECT_EQ(Pixel(60, 241), kBlack);
  EXPECT_EQ(Pixel(60, 140), Rgb(0, 16, 0));  // 50.0
  EXPECT_EQ(Pixel(60, 141), kBlack);
  // The grid line of the tick at 06:00 (x = 128 * 0.25 = 32) is dotted along y: three pixels
  // on, three off, counted from the bitmap's top edge.
  EXPECT_EQ(Pixel(32, 120), Rgb(0, 96, 0));  // 120 mod 6 = 0
  EXPECT_EQ(Pixel(32, 123), kBlack);         // 123 mod 6 = 3
  // Minor ticks: six pixels from the left edge, three thick, every 5.0 (here 10.0, y = 220).
  EXPECT_EQ(Pixel(5, 219), Rgb(0, 96, 0));
  EXPECT_EQ(Pixel(5, 221), Rgb(0, 96, 0));
  EXPECT_EQ(Pixel(6, 220), kBlack);
}

// Bands and traces start at x = 60, right of the scale's labels ("50°C" covers the left edge of
// the Q2 band up to about x = 35) and of the digital labels at x = 40.
TEST_F(ChartDrawing, OutputBandHasALeftEdgeAtTheFirstSampleAndAnInputBandNone) {  // #15
  std::vector<TSampleRecord> records;
  for (int j = 60; j <= 70; ++j) {
    TSampleRecord r = At(j);
    r.OutBits = 1u << 1;  // Q2
    r.InBits = 1u << 1;   // E2
    records.push_back(r);
  }
  chart.WriteSamples(records);
  Show(kQ2);
  Show(kE2);
  DrawChart(model, kDrawFull);
  // Q2: band 51.5 ... 53.5, rows ValueToY(535) = 133 to ValueToY(515) = 137 (excluded).
  // E2: band 3.5 ... 5.5, rows ValueToY(55) = 229 to ValueToY(35) = 233 (excluded).
  // The left edge of Q2 at x = 60 is dotted along y: 134 mod 6 = 2 is on.
  EXPECT_EQ(Pixel(60, 134), kGreen);
  // E2 has no left edge: the shade shows (60 + 230 is no "/" hatch pixel: (x + y) mod 8 = 2).
  EXPECT_EQ(Pixel(60, 230), kGreenShade);
  // Inside the bands: the shade, with the hatch lines in the series' colour.
  EXPECT_EQ(Pixel(65, 134), kGreenShade);  // (65 - 134) mod 8 = 3: no "\" hatch
  EXPECT_EQ(Pixel(62, 134), kGreen);       // (62 - 134) mod 8 = 0: "\" hatch
  EXPECT_EQ(Pixel(65, 230), kGreen);       // (65 + 230) mod 8 = 7: "/" hatch
  // The bottom edge at y = 137, dotted along x.
  EXPECT_EQ(Pixel(66, 137), kGreen);  // 66 mod 6 = 0
  EXPECT_EQ(Pixel(63, 137), kBlack);  // 63 mod 6 = 3
  // The band ends at the last sample read: the file's last record is never a search result, so
  // the last drawn segment runs from x = 68 to x = 69 (excluded).
  EXPECT_EQ(Pixel(68, 134), kGreenShade);
  EXPECT_EQ(Pixel(69, 134), kBlack);
  // An output that was on gets its label at (40, ValueToY(525) - text height / 2), on its shade.
  const int textHeight = QFontMetrics(QFont("Verdana", 7)).height();
  EXPECT_EQ(Pixel(40, 135 - textHeight / 2), kGreenShade);
}

TEST_F(ChartDrawing, NewRunBreaksTracesAndBandsAndForceLinearityJoinsTracesOnly) {  // #15
  std::vector<TSampleRecord> records;
  for (int j = 60; j <= 70; ++j) records.push_back(At(j, kDay));
  for (int j = 90; j <= 101; ++j) records.push_back(At(j, kDay + 0.3));  // the station restarted
  for (TSampleRecord& r : records) {
    r.B[0] = 200;  // 20.0: y = 200
    r.OutBits = 1u << 1;
  }
  chart.WriteSamples(records);
  Show(kB1);
  Show(kQ2);

  DrawChart(model, kDrawFull);
  // A three-pixel trace: the colour between two shade rows, all exclusive-or on black.
  EXPECT_EQ(Pixel(65, 200), kRed);
  EXPECT_EQ(Pixel(65, 199), kRedShade);
  EXPECT_EQ(Pixel(65, 201), kRedShade);
  EXPECT_EQ(Pixel(65, 198), kBlack);
  // Nothing joins x = 70 to x = 90.
  EXPECT_EQ(Pixel(80, 200), kBlack);
  EXPECT_EQ(Pixel(80, 134), kBlack);
  EXPECT_EQ(Pixel(95, 200), kRed);

  model.ForceLinearity = true;
  DrawChart(model, kDrawFull);
  EXPECT_EQ(Pixel(80, 200), kRed);
  EXPECT_EQ(Pixel(80, 199), kRedShade);
  EXPECT_EQ(Pixel(80, 134), kBlack);  // bands stay broken
}

TEST_F(ChartDrawing, AlarmBarCoversTheSamplesInAlarmAndLeavesTwentyPixelsFree) {  // #15
  std::vector<TSampleRecord> records;
  for (int j = 10; j <= 20; ++j) {
    TSampleRecord r = At(j);
    if (j >= 14 && j <= 16) r.AlarmWord = 0x201;
    records.push_back(r);
  }
  chart.WriteSamples(records);
  DrawChart(model, kDrawFull);
  // Samples 14, 15, 16 each fill from the sample before: x = 13 ... 16 (excluded); rows
  // 40 + 20 = 60 ... 40 + 250 - 20 = 270 (excluded).
  const QRgb bar = Rgb(48, 0, 0);
  EXPECT_EQ(Pixel(13, 100), bar);
  EXPECT_EQ(Pixel(15, 100), bar);
  EXPECT_EQ(Pixel(12, 100), kBlack);
  EXPECT_EQ(Pixel(16, 100), kBlack);
  EXPECT_EQ(Pixel(14, 60), bar);
  EXPECT_EQ(Pixel(14, 59), kBlack);
  EXPECT_EQ(Pixel(14, 269), bar);
  EXPECT_EQ(Pixel(14, 270), kBlack);

  DrawChart(model, kDrawFull & ~dfAlarms);
  EXPECT_EQ(Pixel(14, 100), kBlack);
}

TEST_F(ChartDrawing, MarkersShowTheCurrentValuesAtTheRightEdge) {  // #15
  chart.WriteSamples({At(10), At(11), At(12)});
  Show(kB1);
  Show(kP1);
  model.Series[kP1].SetColor(ColorRefOf(255, 255, 0));
  chart.device->Sample.B[0] = 300;  // 30.0: y = 180
  chart.device->Sample.P[0] = 600;  // 60.0: y = 120

  DrawChart(model, kDrawLive);
  // B: the triangle (128,180) (133,182) (133,178) in the colour over its shade.
  EXPECT_EQ(Pixel(131, 180), kRed);
  // P: the circle in the box (129,118) ... (133,122).
  EXPECT_EQ(Pixel(131, 120), Rgb(255, 255, 0));
  // The text "B1:30,0°C" or "B1:30.0°C" starts at x = 136 on black.
  int lit = 0;
  for (int x = 137; x < 200; ++x)
    for (int y = 175; y <= 185; ++y) lit += Pixel(x, y) != kBlack;
  EXPECT_GT(lit, 10);

  DrawChart(model, kDrawFull);  // without the markers
  EXPECT_EQ(Pixel(131, 180), kBlack);
  EXPECT_EQ(Pixel(131, 120), kBlack);
}

// A device that does not answer has no current values: no markers at the right edge, where its
// last values would read as now, but "brak odpowiedzi" at the top of the label area.
TEST_F(ChartDrawing, ASilentDeviceGetsANoteInPlaceOfItsMarkers) {
  chart.WriteSamples({At(10), At(11), At(12)});
  Show(kB1);
  chart.device->Sample.B[0] = 300;  // 30.0: y = 180
  chart.device->Connected = false;
  DrawChart(model, kDrawLive);
  EXPECT_EQ(Pixel(131, 180), kBlack) << "no marker";
  int lit = 0;
  for (int x = 137; x < 200; ++x)
    for (int y = 175; y <= 185; ++y) lit += Pixel(x, y) != kBlack;
  EXPECT_EQ(lit, 0) << "no value text";
  // The note: reddish text from x = 136 on the plot's top margin.
  const int textHeight = QFontMetrics(QFont("Arial", 8)).height();
  int red = 0;
  for (int x = 136; x < 278; ++x)
    for (int y = 40; y < 40 + textHeight; ++y) {
      const QRgb p = Pixel(x, y);
      red += qRed(p) > 128 && qRed(p) > 2 * qGreen(p);
    }
  EXPECT_GT(red, 20);

  chart.device->Connected = true;
  DrawChart(model, kDrawLive);
  EXPECT_EQ(Pixel(131, 180), kRed) << "its marker again";
}

TEST_F(ChartDrawing, EmptyFlagsFetchNoSamplesButDrawTheScale) {  // #15
  std::vector<TSampleRecord> records;
  for (int j = 10; j <= 20; ++j) {
    TSampleRecord r = At(j);
    r.B[0] = 200;
    records.push_back(r);
  }
  chart.WriteSamples(records);
  Show(kB1);
  chart.monitor.Lines.clear();

  DrawChart(model, 0);
  EXPECT_TRUE(model.ChartSamples.empty());
  EXPECT_EQ(model.FirstFoundRecord, -1);
  EXPECT_FALSE(chart.monitor.Has("has been found"));
  EXPECT_EQ(Pixel(60, 240), Rgb(0, 96, 0));
  EXPECT_EQ(Pixel(15, 200), kBlack);

  DrawChart(model, kDrawFull);
  EXPECT_EQ(model.ChartSamples.size(), 10u);
  EXPECT_EQ(model.FirstFoundRecord, 0);
  EXPECT_TRUE(chart.monitor.Has("has been found"));
  EXPECT_EQ(Pixel(15, 200), kRed);
}

// Nothing a time-bar pass paints comes from the file; the drag does not wait for a search.
TEST_F(ChartDrawing, TimeBarPassSearchesNothingAndKeepsTheSamples) {  // #15
  std::vector<TSampleRecord> records;
  for (int j = 10; j <= 20; ++j) records.push_back(At(j));
  chart.WriteSamples(records);
  DrawChart(model, kDrawFull);
  ASSERT_EQ(model.ChartSamples.size(), 10u);
  chart.monitor.Lines.clear();
  model.SelStart = kDay + 30 * kColumn;
  model.SelEnd = kDay + 40 * kColumn;
  model.SelectionValid = true;

  DrawChart(model, kDrawTimeBar);
  EXPECT_FALSE(chart.monitor.Has("has been found"));
  EXPECT_EQ(model.ChartSamples.size(), 10u);
  EXPECT_EQ(model.FirstFoundRecord, 0);
  // The selection: x = 30 ... 40 (excluded), the rows of the alarm bars.
  EXPECT_EQ(Pixel(35, 100), Rgb(0, 0, 48));
  EXPECT_EQ(Pixel(40, 100), kBlack);
}

// A damaged record (a time that is not a number, or centuries ahead) draws nothing of its own
// and breaks nothing else.
TEST_F(ChartDrawing, DamagedTimesAreDrawnFarOutsideWithoutHarm) {  // #15
  std::vector<TSampleRecord> records;
  for (int j = 60; j <= 70; ++j) records.push_back(At(j));
  records.push_back(At(71));
  records.back().SampleTime = 1e300;
  records.push_back(At(72));
  records.back().SampleTime = std::nan("");
  records.push_back(At(73));
  records.back().SampleTime = 2e300;  // so that the search reaches the one before
  for (TSampleRecord& r : records) r.B[0] = 200;
  chart.WriteSamples(records);
  Show(kB1);
  DrawChart(model, kDrawFull);
  ASSERT_EQ(model.ChartSamples.size(), 12u);
  EXPECT_EQ(model.ChartSamples.back().SampleTime, 1e300);
  EXPECT_EQ(Pixel(65, 200), kRed);
  EXPECT_EQ(Pixel(65, 199), kRedShade);
}

// A bitmap no wider than the label area leaves no plot: a search step of no width would take
// in every record of the window.
TEST_F(ChartDrawing, NoPlotNoSearch) {  // #15
  std::vector<TSampleRecord> records;
  for (int j = 10; j <= 20; ++j) records.push_back(At(j));
  chart.WriteSamples(records);
  Show(kB1);
  model.Bitmap = QImage(150, 310, QImage::Format_RGB32);
  chart.monitor.Lines.clear();
  DrawChart(model, kDrawLive);
  EXPECT_EQ(model.PlotWidth, 0);
  EXPECT_TRUE(model.ChartSamples.empty());
  EXPECT_FALSE(chart.monitor.Has("has been found"));
  EXPECT_FALSE(model.Drawing);
}

TEST_F(ChartDrawing, DateAtTopLeftOnlyWhenTheWindowLiesInOneDay) {  // #15
  chart.WriteSamples({At(10), At(11)});
  const QRgb axisBrush = Rgb(0, 24, 0);

  ShowDay(kDay + 0.25, kDay + 0.75);  // 06:00 to 18:00
  DrawChart(model, kDrawFull);
  EXPECT_EQ(Pixel(2, 2), axisBrush);

  // 12:00 to 12:00 the next day. Ticks from 12:00 every 6 hours: x = 0, 32, 64, 96, 128. The
  // day changes after the tick at 18:00, so its date stands at (32, 2); none at (2, 2).
  ShowDay(kDay + 0.5, kDay + 1.5);
  DrawChart(model, kDrawFull);
  EXPECT_EQ(Pixel(2, 2), kBlack);
  EXPECT_EQ(Pixel(32, 2), axisBrush);
}

// A tick left of the plot draws no label: the visible end of its time ("…:00:00" of 00:00:00)
// would read as another time at the chart's left edge.
TEST_F(ChartDrawing, ATickLeftOfThePlotLeavesNoPieceOfItsLabel) {
  chart.WriteSamples({At(10), At(11)});
  // 03:00 to 03:00 the next day: the first tick, 00:00, lies at x = -16, the next, 06:00, at 16.
  ShowDay(kDay + 0.125, kDay + 1.125);
  DrawChart(model, kDrawFull);
  const QRgb axisBrush = Rgb(0, 24, 0);
  const int textHeight = QFontMetrics(QFont("Verdana", 9)).height();
  EXPECT_EQ(Pixel(16, 15), axisBrush) << "the label of 06:00";
  for (int y = 15; y < 15 + textHeight; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(Pixel(x, y), kBlack) << x << "," << y;
}

TEST_F(ChartDrawing, AreasOfAnAnalogueOutputAreFilledWithItsShade) {  // #15
  std::vector<TSampleRecord> records;
  for (int j = 10; j <= 20; ++j) {
    TSampleRecord r = At(j);
    r.Y[0] = 400;  // 40.0: y = 160, the area from y = 155 to 165 (excluded)
    records.push_back(r);
  }
  chart.WriteSamples(records);
  Show(kY1);
  model.Series[kY1].Kind = kdAreas;
  DrawChart(model, kDrawFull);
  EXPECT_EQ(Pixel(15, 158), Rgb(0, 0, 85));  // the brush: the series' shade
  EXPECT_EQ(Pixel(15, 160), Rgb(0, 0, 255));
  EXPECT_EQ(Pixel(15, 166), kBlack);
}

TEST(ChartCanvas, LinesLeaveOutTheirLastPointAndDashesFollowTheLongerAxis) {  // #15
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::black);
  TChartCanvas canvas(image);
  canvas.Line(2, 5, 8, 5, qRgb(255, 255, 255), lsSolid, TChartCanvas::kCopy);
  EXPECT_EQ(PixelAt(image, 2, 5), Rgb(255, 255, 255));
  EXPECT_EQ(PixelAt(image, 7, 5), Rgb(255, 255, 255));
  EXPECT_EQ(PixelAt(image, 8, 5), Rgb(0, 0, 0));
  // Two exclusive-or segments meeting at x = 8 leave their common point lit.
  canvas.Line(8, 5, 12, 5, qRgb(255, 255, 255), lsSolid, TChartCanvas::kXor);
  EXPECT_EQ(PixelAt(image, 8, 5), Rgb(255, 255, 255));
  // Every style's pattern, counted from the bitmap's edge.
  const struct {
    int style;
    const char* pattern;  // 24 pixels
  } styles[] = {{lsSolid, "111111111111111111111111"},
                {lsDash, "111111111111111111000000"},
                {lsDot, "111000111000111000111000"},
                {lsDashDot, "111111111000000111000000"},
                {lsDashDotDot, "111111111000111000111000"}};
  for (const auto& s : styles)
    for (int at = 0; at < 48; ++at)
      ASSERT_EQ(TChartCanvas::StyleOn(s.style, at), s.pattern[at % 24] == '1')
          << "style " << s.style << " at " << at;
  // Dashes: 18 on, 6 off from x = 0.
  canvas.Line(0, 10, 40, 10, qRgb(0, 255, 0), lsDash, TChartCanvas::kCopy);
  EXPECT_EQ(PixelAt(image, 17, 10), Rgb(0, 255, 0));
  EXPECT_EQ(PixelAt(image, 18, 10), Rgb(0, 0, 0));
  EXPECT_EQ(PixelAt(image, 24, 10), Rgb(0, 255, 0));
}

}  // namespace
}  // namespace scopera
