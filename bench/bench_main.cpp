#include <QCoreApplication>

#include <benchmark/benchmark.h>

// The core's timers and waits need an event loop; a benchmark of the windows has its own main.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
