// The chart on a screen scaled above 100 %: the pass also draws the chart at the screen's
// resolution, while the bitmap stays pixel for pixel the one of a screen at 100 %. The geometry
// is that of chart_drawing_test.cpp (bitmap 278 x 310, ValueToY(v) = 240 - trunc(v / 5), a day
// of 128 columns). A logical edge e lies at device edge floor(e * ratio + 0.5):
//   ratio 2:   278 x 310 -> 556 x 620; row y -> rows 2y, 2y + 1; column x -> 2x, 2x + 1;
//   ratio 1.5: 278 x 310 -> 417 x 465; rows 199, 200, 201 -> [299, 300), [300, 302),
//              [302, 303); column 65 -> [98, 99).

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include "charts/chart_fixture.h"
#include "charts/chart_image.h"
#include "charts/chart_painter.h"
#include "charts/monitor_window.h"
#include "kit/image_lists.h"
#include "platform/message_pump.h"

namespace scopera {
namespace {

using testing::At;
using testing::kDay;
using testing::PixelAt;
using testing::Rgb;

const QRgb kBlack = Rgb(0, 0, 0);
const QRgb kRed = Rgb(255, 0, 0);  // B series
const QRgb kRedShade = Rgb(85, 0, 0);
constexpr int kB1 = 64;
constexpr int kQ2 = 1;

class ChartHiDpi : public ::testing::Test {
 protected:
  ChartHiDpi() : model(chart.device) {
    for (int slot = 0; slot < kSeriesSlots; ++slot)
      model.Series[slot] = DefaultSeries(SlotInfo(*chart.device, slot).Kind);
    model.Bitmap = QImage(278, 310, QImage::Format_RGB32);
    model.WindowStart = kDay;
    model.WindowEnd = kDay + 1;
    model.WindowSpan = 1;
    // B1 at 20.0 (y = 200) from x = 60 to 70, with the Q2 band under the marker column.
    std::vector<TSampleRecord> records;
    for (int j = 60; j <= 70; ++j) {
      TSampleRecord r = At(j);
      r.B[0] = 200;
      r.OutBits = 1u << 1;
      records.push_back(r);
    }
    chart.WriteSamples(records);
    model.Series[kB1].Visible = 1;
    model.Series[kQ2].Visible = 1;
    chart.device->Sample.B[0] = 300;
  }

  QImage DrawAt(qreal ratio) {
    model.DevicePixelRatio = ratio;
    DrawChart(model, kDrawLive);
    return model.Bitmap.copy();
  }

  testing::ChartRig chart;
  TMonitorModel model;
};

TEST_F(ChartHiDpi, BitmapIsTheSameAtEveryRatio) {
  const QImage plain = DrawAt(1);
  EXPECT_TRUE(model.ScreenBitmap.isNull());
  for (qreal ratio : {1.5, 2.0}) {
    SCOPED_TRACE(ratio);
    const QImage scaled = DrawAt(ratio);
    EXPECT_EQ(scaled.size(), QSize(278, 310));
    EXPECT_EQ(scaled.devicePixelRatio(), 1.0);
    EXPECT_TRUE(scaled == plain);
  }
  // Back at 100 % the screen's chart is let go.
  DrawAt(1);
  EXPECT_TRUE(model.ScreenBitmap.isNull());
}

TEST_F(ChartHiDpi, ScreenChartHasTheDeviceSizeAndTheTraceInItsBlocks) {
  const struct {
    qreal ratio;
    QSize size;
    int column;                        // a device column of logical column 65
    int shadeAbove, colour0, colour1;  // device rows of logical rows 199 and 200
    int shadeBelow, blackAbove, blackBelow;
  } cases[] = {
      {2.0, {556, 620}, 131, 399, 400, 401, 402, 397, 404},
      {1.5, {417, 465}, 98, 299, 300, 301, 302, 298, 303},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ratio);
    DrawAt(c.ratio);
    const QImage& screen = model.ScreenBitmap;
    ASSERT_EQ(screen.size(), c.size);
    EXPECT_EQ(screen.devicePixelRatio(), c.ratio);
    EXPECT_EQ(screen.deviceIndependentSize().toSize(), QSize(278, 310));
    // The three-pixel exclusive-or trace, each logical row a band of device rows.
    EXPECT_EQ(PixelAt(screen, c.column, c.colour0), kRed);
    EXPECT_EQ(PixelAt(screen, c.column, c.colour1), kRed);
    EXPECT_EQ(PixelAt(screen, c.column, c.shadeAbove), kRedShade);
    EXPECT_EQ(PixelAt(screen, c.column, c.shadeBelow), kRedShade);
    EXPECT_EQ(PixelAt(screen, c.column, c.blackAbove), kBlack);
    EXPECT_EQ(PixelAt(screen, c.column, c.blackBelow), kBlack);
  }
}

// At ratio 2 every pixel layer is made of uniform 2 x 2 blocks; a text painted at the screen's
// resolution has edges inside them.
TEST_F(ChartHiDpi, TextsAreDrawnAtTheScreensResolution) {
  DrawAt(2);
  const QImage& screen = model.ScreenBitmap;
  auto splitBlocks = [&](QRect logical) {
    int split = 0;
    for (int y = logical.top(); y <= logical.bottom(); ++y)
      for (int x = logical.left(); x <= logical.right(); ++x) {
        const QRgb first = PixelAt(screen, 2 * x, 2 * y);
        split += PixelAt(screen, 2 * x + 1, 2 * y) != first ||
                 PixelAt(screen, 2 * x, 2 * y + 1) != first ||
                 PixelAt(screen, 2 * x + 1, 2 * y + 1) != first;
      }
    return split;
  };
  // The time of the tick at 06:00 stands at (32, 15).
  const QFont font("Verdana", 9);
  const QRect time(32, 15, QFontMetrics(font).horizontalAdvance("06:00:00"),
                   QFontMetrics(font).height());
  EXPECT_GT(splitBlocks(time), 10);
  // The trace, the band and the grid around them are blocks.
  EXPECT_EQ(splitBlocks(QRect(58, 120, 16, 90)), 0);
}

TEST_F(ChartHiDpi, ImageShowsTheChartDrawnForItsRatio) {
  TChartImage image(model);
  DrawAt(1.5);
  EXPECT_EQ(&image.Shown(1.5), &model.ScreenBitmap);
  // Drawn for another ratio, or at 100 %: the bitmap stands in.
  EXPECT_EQ(&image.Shown(2), &model.Bitmap);
  DrawAt(1);
  EXPECT_EQ(&image.Shown(1), &model.Bitmap);
  EXPECT_EQ(&image.Shown(1.5), &model.Bitmap);
}

// The window asks for a pass when it finds its chart drawn for a screen of another scale (moved
// to another screen, or the scale changed).
TEST(ChartHiDpiWindow, ChartDrawnForAnotherScreenIsDrawnAgainForThisOne) {
  testing::ChartRig chart;
  TImageLists images;
  TFMonitor window(*chart.device, images.IOMon.mid(0, 3), LibraryDir() + "monitoring.cfg");
  window.resize(800, 500);
  window.show();
  TMonitorModel& m = window.Model();
  ASSERT_TRUE(PumpUntil([&] { return m.PlotWidth > 0; }, 5000));
  const qreal own = window.Image()->devicePixelRatioF();
  m.DevicePixelRatio = own * 2;  // as though last drawn on a screen at twice this scale
  window.Image()->repaint();
  EXPECT_TRUE(PumpUntil([&] { return m.DevicePixelRatio == own; }, 5000));
  EXPECT_EQ(m.ScreenBitmap.isNull(), own <= 1);
}

}  // namespace
}  // namespace scopera
