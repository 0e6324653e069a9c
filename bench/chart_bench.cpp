// The chart and the samples table on a sample file at its default maximum size, 10,485,760
// records (about 1.6 GB, built in a temporary folder at start): a whole drawing pass of a
// 1920 x 1000 chart showing one day with every series of a device that has every kind of
// register (also for a screen at 150 %), the quick pass while the time bar is dragged, the
// physical floor of the same picture (as many plain 1920-point polylines drawn from memory into
// the same bitmap), and opening the table and paging to the file's middle.
//
//   QT_QPA_PLATFORM=offscreen build/bench/chart_bench --benchmark_min_time=1

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPolygon>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <vector>

#include "charts/chart_model.h"
#include "charts/chart_painter.h"
#include "charts/table_window.h"
#include "devices/device.h"
#include "devices/record_file.h"

namespace {

using namespace scopera;

constexpr int64_t kRecords = 10485760;
constexpr TDateTime kStart = 46000;  // one record per second from here
constexpr int kWidth = 1920;
constexpr int kHeight = 1000;

// A value that moves like a plant's: a daily swing and a faster ripple, in tenths.
int16_t Wave(int64_t second, int register_, int base) {
  const double day = second / 86400.0;
  return int16_t(base + 150 * std::sin(6.2832 * day + register_) +
                 40 * std::sin(6.2832 * day * 37 + 2 * register_));
}

void BuildFile(const QString& path) {
  TRecordFile file;
  file.Create(path);
  std::vector<TSampleRecord> block(65536);
  for (int64_t at = 0; at < kRecords; at += int64_t(block.size())) {
    const int64_t run = std::min<int64_t>(int64_t(block.size()), kRecords - at);
    for (int64_t i = 0; i < run; ++i) {
      const int64_t s = at + i;
      TSampleRecord& r = block[size_t(i)];
      for (int k = 0; k < 12; ++k) {
        r.B[k] = Wave(s, k, 200 + 20 * k);
        r.X[k] = Wave(s, k + 12, 400);
        r.P[k] = Wave(s, k + 24, 500);
        r.Y[k] = Wave(s, k + 36, 450);
      }
      for (int k = 0; k < 4; ++k) r.SV[k] = int16_t(200 + 100 * k);
      // Points that switch every few minutes, each at its own pace.
      for (int bit = 0; bit < 16; ++bit) {
        if ((s / (300 + 37 * bit)) % 2) r.OutBits |= 1u << bit;
        if ((s / (900 + 53 * bit)) % 2) r.InBits |= 1u << bit;
      }
      r.AlarmWord = (s / 3600) % 24 == 5 ? 0x201 : 0;
      r.RunStart = kStart;
      r.SampleTime = kStart + s / 86400.0;
    }
    file.WriteMany(at, run, block.data());
  }
}

struct Chart {
  Chart() {
    qputenv("SCOPERA_HOME", home.path().toLocal8Bit());
    QDir(home.path()).mkpath("Library");
    path = home.path() + "/device_5.irm";
    BuildFile(path);
    device = std::make_unique<TKVRDevice>(5, nullptr);
    // Every kind of register, as many as the record holds.
    device->SetRegisterCounts(12, 12, 16, 12, 8, 8, 12);
    device->SetModel(23);
    device->OpenSampleFile(path);
    device->Sample.B[0] = 215;
    model = std::make_unique<TMonitorModel>(device.get());
    for (int slot = 0; slot < kSeriesSlots; ++slot) {
      const TSlotInfo info = SlotInfo(*device, slot);
      model->Series[slot] = DefaultSeries(info.Kind);
      if (info.Kind != skNone) {
        model->Series[slot].Visible = 1;
        ++series;
      }
    }
    model->Bitmap = QImage(kWidth, kHeight, QImage::Format_RGB32);
    // One day in the middle of the file.
    model->WindowStart = kStart + (kRecords / 2) / 86400.0;
    model->WindowEnd = model->WindowStart + 1;
    model->WindowSpan = 1;
  }

  QTemporaryDir home;
  QString path;
  std::unique_ptr<TKVRDevice> device;
  std::unique_ptr<TMonitorModel> model;
  int series = 0;
};

Chart& TheChart() {
  static Chart chart;
  return chart;
}

void BM_DrawChartFull(benchmark::State& state) {
  Chart& chart = TheChart();
  for (auto _ : state) DrawChart(*chart.model, kDrawLive);
  state.counters["series"] = chart.series;
  state.counters["samples"] = double(chart.model->ChartSamples.size());
}
BENCHMARK(BM_DrawChartFull)->Unit(benchmark::kMillisecond);

// The same pass for a screen at 150 %: the bitmap and, along with it, the chart at the
// screen's resolution (2880 x 1500).
void BM_DrawChartFullHiDpi(benchmark::State& state) {
  Chart& chart = TheChart();
  chart.model->DevicePixelRatio = 1.5;
  for (auto _ : state) DrawChart(*chart.model, kDrawLive);
  state.counters["series"] = chart.series;
  state.counters["samples"] = double(chart.model->ChartSamples.size());
  chart.model->DevicePixelRatio = 1;
  chart.model->ScreenBitmap = QImage();
}
BENCHMARK(BM_DrawChartFullHiDpi)->Unit(benchmark::kMillisecond);

void BM_DrawChartTimeBar(benchmark::State& state) {
  Chart& chart = TheChart();
  for (auto _ : state) DrawChart(*chart.model, kDrawTimeBar);
  state.counters["samples"] = double(chart.model->ChartSamples.size());
}
BENCHMARK(BM_DrawChartTimeBar)->Unit(benchmark::kMillisecond);

// The search alone, as the passes above make it: a day in 1770 pixel columns.
void BM_ChartSearch(benchmark::State& state) {
  Chart& chart = TheChart();
  const TMonitorModel& m = *chart.model;
  const TDateTime step = (m.WindowEnd - m.WindowStart) / (kWidth - m.LabelAreaWidth);
  size_t samples = 0;
  for (auto _ : state) {
    const TSampleRead read = chart.device->ReadSamplesByTime(m.WindowStart, m.WindowEnd, step);
    samples = read.Samples.size();
  }
  state.counters["samples"] = double(samples);
}
BENCHMARK(BM_ChartSearch)->Unit(benchmark::kMillisecond);

// The floor: the same bitmap, as many series as the full pass draws, each a plain 1920-point
// polyline held in memory. No file, no layers.
void BM_BaselinePolylines(benchmark::State& state) {
  Chart& chart = TheChart();
  QImage& image = chart.model->Bitmap;
  std::vector<QPolygon> lines(size_t(chart.series), QPolygon(kWidth));
  for (size_t s = 0; s < lines.size(); ++s)
    for (int x = 0; x < kWidth; ++x)
      lines[s][x] = QPoint(x, 500 - Wave(int64_t(x) * 45, int(s), 0) / 2);
  for (auto _ : state) {
    image.fill(Qt::black);
    QPainter painter(&image);
    for (size_t s = 0; s < lines.size(); ++s) {
      painter.setPen(QColor::fromHsv(int(s * 4) % 360, 255, 255));
      painter.drawPolyline(lines[s]);
    }
  }
  state.counters["series"] = chart.series;
}
BENCHMARK(BM_BaselinePolylines)->Unit(benchmark::kMillisecond);

// Opening the table window (a 1000-pixel tall grid) and paging to the middle of the file.
void BM_TableOpenMiddle(benchmark::State& state) {
  Chart& chart = TheChart();
  const int records = chart.device->RecCount;
  int rows = 0;
  for (auto _ : state) {
    auto table = std::make_unique<TFTable>(*chart.device, QApplication::font());
    table->resize(800, kHeight);
    table->show();
    rows = table->RowCount();
    table->ScrollTo(records - rows - 1, records / 2);
    benchmark::DoNotOptimize(table->Samples().data());
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_TableOpenMiddle)->Unit(benchmark::kMillisecond);

}  // namespace
