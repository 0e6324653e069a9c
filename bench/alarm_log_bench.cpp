// What one alarm costs once Alarm.log and data.dsh have grown to 100 MB each: every alarm
// compares and stores the checksums of both files. The station reads each file whole only the
// first time (at the first write after start-up); from then on the check compares the CRC it
// left and the new CRC comes from the old one and the appended bytes. Against it, the CRC-32 of
// one whole 100 MB file already in the page cache, which each record cost four times before.
//
//   build/bench/alarm_log_bench --benchmark_min_time=2

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "alarms/alarm_log.h"
#include "devices/device.h"
#include "integrity/checksums.h"

namespace {

using namespace scopera;

constexpr qint64 kFileBytes = 100 * 1000 * 1000;

// A scratch installation: program folder, registry store and system folder in one temporary
// folder for the whole run.
class Scratch {
 public:
  Scratch() {
    qputenv("SCOPERA_HOME", dir_.path().toLocal8Bit());
    qputenv("SCOPERA_REGISTRY", (dir_.path() + "/registry.ini").toLocal8Bit());
    qputenv("SCOPERA_SYSTEM_DIR", (dir_.path() + "/system").toLocal8Bit());
  }
  QString Path(const QString& name) const { return dir_.path() + "/" + name; }

  // Text for Alarm.log, whole 32-byte records for data.dsh.
  bool Fill(const QString& name, char seed) const {
    QFile file(Path(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray block(1 << 20, 0);
    for (int i = 0; i < block.size(); ++i) block[i] = char(seed + i % 61);
    for (qint64 left = kFileBytes; left > 0; left -= block.size())
      if (file.write(block.constData(), std::min<qint64>(left, block.size())) < 0) return false;
    return true;
  }

 private:
  QTemporaryDir dir_;
};

Scratch& Home() {
  static Scratch scratch;
  return scratch;
}

void BM_AppendAlarmRecord100MB(benchmark::State& state) {
  Scratch& home = Home();
  if (!home.Fill("Alarm.log", 'A') || !home.Fill("data.dsh", '\0')) {
    state.SkipWithError("cannot write the 100 MB files");
    return;
  }
  StoreChecksum("AHFCRC", home.Path("Alarm.log"));
  StoreChecksum("SAHFCRC", home.Path("data.dsh"));
  TAlarmLog log(nullptr);
  TKVRDevice device(5, nullptr);
  device.Name = "Hala 1";
  device.Model = 23;
  device.IdVersion = 10;
  device.Connected = true;
  const uint64_t readsBefore = WholeFileCrcReads();
  for (auto _ : state) {
    device.Sample.AlarmWord ^= 0x201;
    if (!log.AppendAlarmRecord(device)) state.SkipWithError("append failed");
  }
  // Whole-file reads in the whole run, however many records it wrote.
  state.counters["whole_reads"] = double(WholeFileCrcReads() - readsBefore);
}
BENCHMARK(BM_AppendAlarmRecord100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileCrc32100MB(benchmark::State& state) {
  Scratch& home = Home();
  if (!home.Fill("crc.bin", 'C')) {
    state.SkipWithError("cannot write the 100 MB file");
    return;
  }
  const QString path = home.Path("crc.bin");
  benchmark::DoNotOptimize(FileCrc32(path));  // into the page cache
  for (auto _ : state) benchmark::DoNotOptimize(FileCrc32(path));
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
  state.counters["GB"] = benchmark::Counter(double(state.iterations()) * double(kFileBytes) / 1e9,
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FileCrc32100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
