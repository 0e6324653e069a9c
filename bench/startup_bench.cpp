// How long the station takes from its constructor to a finished start-up with the splash's
// pacing and hold skipped (SCOPERA_FAST_START=1), headless, with a tree of 32 controllers whose
// sample files already hold a day of samples each, and no port to open. The shutdown is
// measured apart.
//
//   QT_QPA_PLATFORM=offscreen build/bench/startup_bench

#include <benchmark/benchmark.h>

#include <QFile>

#include "devices/sample_record.h"
#include "platform/operator_prompts.h"
#include "shell/main_window.h"
#include "station_home.h"

namespace {

using namespace scopera;

constexpr int kDevices = 32;
constexpr int kSamplesPerDevice = 24 * 60 * 6;  // a day at one sample every ten seconds

class Installation {
 public:
  Installation() {
    QFile tree(home_.Path("Library/tree.dtf"));
    tree.open(QIODevice::WriteOnly);
    for (int i = 0; i < kDevices; ++i) {
      const QString file = home_.Path(QString("device_%1.irm").arg(i + 1));
      tree.write(QString("[%1]\r\nParent=-1\r\nName=Sterownik %2\r\nAddress=%2\r\nDeviceID=23\r\n"
                         "Version=31\r\nMonFile=%3\r\n")
                     .arg(i)
                     .arg(i + 1)
                     .arg(file)
                     .toLocal8Bit());
      WriteSamples(file);
    }
  }

 private:
  static void WriteSamples(const QString& path) {
    QByteArray bytes(qsizetype(kSamplesPerDevice) * sizeof(TSampleRecord), 0);
    auto* records = reinterpret_cast<TSampleRecord*>(bytes.data());
    for (int i = 0; i < kSamplesPerDevice; ++i) records[i].SampleTime = 46000.0 + i / 8640.0;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
  }

  bench::TStationHome home_;
};

void BM_StartUp(benchmark::State& state) {
  Installation installation;
  TSilentPrompts prompts;
  for (auto _ : state) {
    auto main = std::make_unique<TFMain>(QStringList{});
    main->SetPrompts(&prompts);
    main->RunStartup();
    main->FinishStartup();
    benchmark::DoNotOptimize(main.get());
    state.PauseTiming();
    main->close();
    main.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Shutdown(benchmark::State& state) {
  Installation installation;
  TSilentPrompts prompts;
  for (auto _ : state) {
    state.PauseTiming();
    auto main = std::make_unique<TFMain>(QStringList{});
    main->SetPrompts(&prompts);
    main->RunStartup();
    main->FinishStartup();
    state.ResumeTiming();
    main->close();
    main.reset();
  }
}
BENCHMARK(BM_Shutdown)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
