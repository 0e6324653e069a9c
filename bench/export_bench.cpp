// The text export. BM_ExportCsv: records per second through the whole export of a sample file
// of a million records of a device with 12 registers each of B, X, P and Y, the largest the
// record holds. On a sample file at its default maximum size, 10,485,760 records (1.6 GB, one a
// second over 121 days): the export of one day as "Eksportuj zakres..." runs it - from the click
// (the search for the first record on the window's thread) to the closed file written on the
// export's own thread - beside the whole export of the same file. The sample files are read
// back from the page cache, as they are right after recording.
//
//   build/bench/export_bench
//   build/bench/export_bench --benchmark_filter='Day|Whole'    (the 1.6 GB file alone)

#include <benchmark/benchmark.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

#include "devices/device.h"
#include "devices/period_export.h"
#include "devices/sample_export.h"
#include "devices/sample_record.h"
#include "link/controller.h"
#include "platform/message_pump.h"
#include "no_gateway.h"
#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "sim_bus.h"
#include "sim_serial_port.h"

namespace {

using namespace scopera;
using scopera::bench::NoGateway;

constexpr int kRecords = 1000000;
constexpr int kFullFile = 10485760;
constexpr int kBlockRecords = 65536;
constexpr TDateTime kStart = 45356;  // 5 March 2024

// A device at address 5 with full register counts and a sample file of `records` records, one
// second apart, with values spread over the whole range of the sensors, opened as the station
// opens it.
struct ExportRig {
  explicit ExportRig(int records) {
    qputenv("SCOPERA_HOME", home.path().toLocal8Bit());
    cfg = std::make_unique<TIniFile>(LibraryDir() + "Main.cfg");
    controller = std::make_unique<TController>(*cfg, std::make_unique<kvrsim::TSimSerialPort>(bus),
                                               std::make_unique<NoGateway>());
    controller->SampleFolder = home.path() + "/";
    device = std::make_unique<TKVRDevice>(5, controller.get());
    device->SetRegisterCounts(12, 12, 0, 12, 0, 0, 12);
    device->SetModel(240);

    controller->FileSize = records;
    const QString path = controller->SampleFolder + "device_5.irm";
    QFile file(path);
    ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    std::vector<TSampleRecord> block(kBlockRecords);
    const TDateTime start = kStart;
    for (int done = 0; ok && done < records;) {
      const int n = std::min(kBlockRecords, records - done);
      for (int i = 0; i < n; ++i) {
        const int r = done + i;
        TSampleRecord& record = block[size_t(i)];
        record.SampleTime = start + r * kOneSecond;
        for (int k = 0; k < 12; ++k) {
          record.B[k] = int16_t((r * 7 + k * 131) % 1200 - 400);  // some beyond either limit
          record.X[k] = int16_t((r * 13 + k * 17) % 2000 - 1000);
          record.P[k] = int16_t((r + k) % 1001);
          record.Y[k] = int16_t((r * 3 + k) % 1001);
        }
      }
      const qint64 bytes = qint64(n) * qint64(sizeof(TSampleRecord));
      ok = file.write(reinterpret_cast<const char*>(block.data()), bytes) == bytes;
      done += n;
    }
    file.close();
    device->OpenSampleFile(path);
    ok = ok && device->RecCount == records;
  }

  QTemporaryDir home;
  std::unique_ptr<TIniFile> cfg;
  kvrsim::TSimBus bus;  // nobody on it: the export never polls
  std::unique_ptr<TController> controller;
  std::unique_ptr<TKVRDevice> device;
  bool ok = false;
};

void BM_ExportCsv(benchmark::State& state) {
  QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
  ExportRig rig(kRecords);
  if (!rig.ok) {
    state.SkipWithError("the sample file was not written");
    return;
  }
  for (auto _ : state) {
    if (!ExportCsv(*rig.device)) {
      state.SkipWithError("the export failed");
      return;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
  state.counters["MB written"] =
      double(QFile(rig.controller->SampleFolder + "device_5.csv").size()) / 1048576;
}
// Wall time: the export is as much file I/O as formatting.
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The 1.6 GB file is built once for the two benchmarks that use it.
ExportRig& FullRig() {
  static ExportRig rig(kFullFile);
  return rig;
}

// One day, the 60th of the file's 121: from the click to the closed file.
void BM_PeriodExportOfOneDay(benchmark::State& state) {
  QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
  ExportRig& rig = FullRig();
  if (!rig.ok) {
    state.SkipWithError("the sample file was not written");
    return;
  }
  const QString output = rig.home.path() + "/zakres.csv";
  int64_t written = 0;
  for (auto _ : state) {
    TPeriodExport exporter(*rig.device, kStart + 60, kStart + 61, output);
    bool finished = false;
    QObject::connect(&exporter, &TPeriodExport::Finished, [&finished] { finished = true; });
    exporter.Start();
    PumpUntil([&finished] { return finished; }, -1);
    if (exporter.Result() != TPeriodExport::TResult::Done) {
      state.SkipWithError("the export failed");
      return;
    }
    written = exporter.Written();
  }
  state.counters["records"] = double(written);
  state.counters["MB written"] = double(QFile(output).size()) / 1048576;
}
BENCHMARK(BM_PeriodExportOfOneDay)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// The whole 1.6 GB file through the same path ("Eksportuj zakres..." over all of it), and
// through the whole export of the tree's first entry.
void BM_WholeFileExport(benchmark::State& state) {
  QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
  ExportRig& rig = FullRig();
  if (!rig.ok) {
    state.SkipWithError("the sample file was not written");
    return;
  }
  const bool period = state.range(0) == 1;
  const QString output = rig.home.path() + (period ? "/zakres.csv" : "/device_5.csv");
  for (auto _ : state) {
    if (period) {
      TPeriodExport exporter(*rig.device, kStart - 1, kStart + 200, output);
      bool finished = false;
      QObject::connect(&exporter, &TPeriodExport::Finished, [&finished] { finished = true; });
      exporter.Start();
      PumpUntil([&finished] { return finished; }, -1);
      if (exporter.Written() != kFullFile) state.SkipWithError("the export fell short");
    } else if (!ExportCsv(*rig.device)) {
      state.SkipWithError("the export failed");
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFullFile);
  state.counters["MB written"] = double(QFile(output).size()) / 1048576;
  QFile::remove(output);  // gigabytes of text
}
BENCHMARK(BM_WholeFileExport)
    ->ArgName("period")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
