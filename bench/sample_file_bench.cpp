// The sample file at its default maximum size, 10,485,760 records (about 1.6 GB): the chart read,
// the open at start-up, the sort, the append. Files are built in a temporary folder at start.
//
//   build/bench/sample_file_bench --benchmark_min_time=1
//   build/bench/sample_file_bench --benchmark_filter=Sort     (alone, for its peak memory)
//   build/bench/sample_file_bench --benchmark_filter='Sort|Copy' --benchmark_repetitions=5

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "devices/device.h"
#include "devices/record_file.h"
#include "link/controller.h"
#include "link/serial_port.h"
#include "no_gateway.h"
#include "platform/durable_file.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "sim_bus.h"
#include "sim_serial_port.h"

namespace {

using namespace scopera;
using scopera::bench::NoGateway;

constexpr int64_t kRecords = 10485760;
constexpr TDateTime kStart = 46000;  // some day in 2025; one record per second from there

// Peak resident memory of this process so far, from the kernel's own accounting.
int64_t PeakRssBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      int64_t kb;
      status >> kb;
      return kb * 1024;
    }
  }
  return -1;
}

// One record per second; every hundredth record of `late` files is 50.5 s late.
void BuildFile(const QString& path, bool late) {
  TRecordFile file;
  file.Create(path);
  std::vector<TSampleRecord> block(65536);
  for (int64_t at = 0; at < kRecords; at += int64_t(block.size())) {
    const int64_t run = std::min<int64_t>(int64_t(block.size()), kRecords - at);
    for (int64_t i = 0; i < run; ++i) {
      const int64_t index = at + i;
      TSampleRecord& r = block[size_t(i)];
      r.B[0] = int16_t(index);
      r.SampleTime = kStart + (index - (late && index % 100 == 99 ? 50.5 : 0)) * kOneSecond;
    }
    file.WriteMany(at, run, block.data());
  }
}

struct Station {
  Station() {
    qputenv("SCOPERA_HOME", home.path().toLocal8Bit());
    cfg = std::make_unique<TIniFile>(LibraryDir() + "Main.cfg");
    controller = std::make_unique<TController>(*cfg, std::make_unique<kvrsim::TSimSerialPort>(bus),
                                               std::make_unique<NoGateway>());
    controller->FileSize = int(kRecords);
    ordered = home.path() + "/ordered.irm";
    BuildFile(ordered, false);
  }
  // A device with the ordered file open, as at start-up.
  TKVRDevice* Device() {
    if (!device) {
      device = controller->AddDevice(5);
      device->OpenSampleFile(ordered);
    }
    return device;
  }

  QTemporaryDir home;
  std::unique_ptr<TIniFile> cfg;
  kvrsim::TSimBus bus;
  std::unique_ptr<TController> controller;
  QString ordered;
  TKVRDevice* device = nullptr;
};

Station& TheStation() {
  static Station station;
  return station;
}

// The chart read of a 1920-pixel window: a minute, a day, or the whole file (121 days).
void BM_ReadSamplesByTime(benchmark::State& state) {
  TKVRDevice* device = TheStation().Device();
  const TDateTime window = state.range(0) * kOneSecond;
  const TDateTime start = kStart + (kRecords - state.range(0)) / 2 * kOneSecond;
  size_t samples = 0;
  for (auto _ : state) {
    const TSampleRead read = device->ReadSamplesByTime(start, start + window, window / 1920);
    samples = read.Samples.size();
    benchmark::DoNotOptimize(read.Samples.data());
  }
  state.counters["samples"] = double(samples);
  state.counters["result_bytes"] = double(samples * sizeof(TSampleRecord));
}
BENCHMARK(BM_ReadSamplesByTime)
    ->Arg(60)
    ->Arg(86400)
    ->Arg(kRecords - 1)
    ->Unit(benchmark::kMillisecond);

// Opening a file the station left ordered and nobody touched since.
void BM_OpenUnchangedOrderedFile(benchmark::State& state) {
  Station& station = TheStation();
  TKVRDevice* device = station.Device();  // its first open checked the file once
  for (auto _ : state) device->OpenSampleFile(station.ordered);
  state.counters["records"] = double(device->RecCount);
}
BENCHMARK(BM_OpenUnchangedOrderedFile)->Unit(benchmark::kMillisecond);

// The same open when the station cannot vouch for the file: it is walked whole.
void BM_OpenFileNeverSeen(benchmark::State& state) {
  Station& station = TheStation();
  TKVRDevice* device = station.Device();
  for (auto _ : state) {
    QFile::remove(station.ordered + ".state");
    device->OpenSampleFile(station.ordered);
  }
}
BENCHMARK(BM_OpenFileNeverSeen)->Unit(benchmark::kMillisecond)->Iterations(3);

// A plain copy of the file in large blocks: the yardstick of the sort.
void BM_CopyFile(benchmark::State& state) {
  Station& station = TheStation();
  const QString copy = station.home.path() + "/copy.irm";
  std::vector<TSampleRecord> block(4096);
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(copy);  // freeing the last round's copy is no part of copying
    ::sync();             // nor is its writing
    state.ResumeTiming();
    TRecordFile in, out;
    in.OpenRead(station.ordered);
    out.Create(copy);
    for (int64_t at = 0; at < kRecords; at += 4096) {
      const int64_t run = std::min<int64_t>(4096, kRecords - at);
      in.ReadMany(at, run, block.data());
      out.WriteMany(at, run, block.data());
    }
  }
  QFile::remove(copy);
}
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same copy flushed to the disk at its end: what writing the file durably costs on this disk.
void BM_CopyFileFlushed(benchmark::State& state) {
  Station& station = TheStation();
  const QString copy = station.home.path() + "/copy.irm";
  std::vector<TSampleRecord> block(4096);
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(copy);
    ::sync();
    state.ResumeTiming();
    TRecordFile in, out;
    in.OpenRead(station.ordered);
    out.Create(copy);
    for (int64_t at = 0; at < kRecords; at += 4096) {
      const int64_t run = std::min<int64_t>(4096, kRecords - at);
      in.ReadMany(at, run, block.data());
      out.WriteMany(at, run, block.data());
    }
    out.Sync();
  }
  QFile::remove(copy);
}
BENCHMARK(BM_CopyFileFlushed)->Unit(benchmark::kMillisecond)->Iterations(3);

// The sort of a file with 1 % of its records late, the sorted file flushed to the disk before it
// replaces the old one (as the station does it), or without that flush (for comparison).
int NoSync(int) { return 0; }

void SortOnePercentLate(benchmark::State& state, bool flushed) {
  Station& station = TheStation();
  const QString late = station.home.path() + "/late.irm";
  TKVRDevice* device = station.controller->AddDevice(6);
  device->SampleFileName = late;
  const TSyncFunction previous = flushed ? nullptr : SetSyncFunction(&NoSync);
  const int64_t rssBefore = PeakRssBytes();
  for (auto _ : state) {
    state.PauseTiming();
    BuildFile(late, true);
    ::sync();  // the build's own writing must not be charged to the sort
    state.ResumeTiming();
    device->SortSampleFile(false);
  }
  const int64_t rssAfter = PeakRssBytes();
  if (!flushed) SetSyncFunction(previous);
  state.counters["peak_rss_growth_per_record"] = double(rssAfter - rssBefore) / kRecords;
  station.controller->RemoveDevice(device);
  QFile::remove(late);
}

void BM_SortOnePercentLate(benchmark::State& state) { SortOnePercentLate(state, true); }
BENCHMARK(BM_SortOnePercentLate)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortOnePercentLateWithoutFlush(benchmark::State& state) {
  SortOnePercentLate(state, false);
}
BENCHMARK(BM_SortOnePercentLateWithoutFlush)->Unit(benchmark::kMillisecond)->Iterations(3);

// One sample into the full file: opened, the oldest record's time read, written, closed.
void BM_AppendSample(benchmark::State& state) {
  TKVRDevice* device = TheStation().Device();
  TDateTime t = kStart + kRecords * kOneSecond;
  for (auto _ : state) {
    device->Sample.SampleTime = t;
    t += kOneSecond;
    device->NextSaveTime = 0;
    device->AppendSample();
  }
}
BENCHMARK(BM_AppendSample)->Unit(benchmark::kMicrosecond);

}  // namespace
