// Records per second through the text export: a sample file of a million records of a device
// with 12 registers each of B, X, P and Y, the largest the record holds, written out as text.
// The sample file is read back from the page cache, as it is right after recording.
//
//   build/bench/export_bench

#include <benchmark/benchmark.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

#include "devices/device.h"
#include "devices/sample_export.h"
#include "devices/sample_record.h"
#include "link/controller.h"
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
constexpr int kBlockRecords = 65536;

// A device at address 5 with full register counts and a sample file of kRecords records, one
// second apart (eleven and a half days), with values spread over the whole range of the sensors.
struct ExportRig {
  ExportRig() {
    qputenv("SCOPERA_HOME", home.path().toLocal8Bit());
    cfg = std::make_unique<TIniFile>(LibraryDir() + "Main.cfg");
    controller = std::make_unique<TController>(*cfg, std::make_unique<kvrsim::TSimSerialPort>(bus),
                                               std::make_unique<NoGateway>());
    controller->SampleFolder = home.path() + "/";
    device = std::make_unique<TKVRDevice>(5, controller.get());
    device->SetRegisterCounts(12, 12, 0, 12, 0, 0, 12);
    device->SetModel(240);

    QFile file(controller->SampleFolder + "device_5.irm");
    ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    std::vector<TSampleRecord> block(kBlockRecords);
    const TDateTime start = 45356;  // 5 March 2024
    for (int done = 0; ok && done < kRecords;) {
      const int n = std::min(kBlockRecords, kRecords - done);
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
  ExportRig rig;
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

}  // namespace
