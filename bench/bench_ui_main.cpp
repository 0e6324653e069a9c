#include "bench_ui_main.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <vector>

namespace {

std::vector<std::function<void()>>& EndWork() {
  static std::vector<std::function<void()>> work;
  return work;
}

}  // namespace

void scopera::bench::AtBenchmarksEnd(std::function<void()> work) {
  EndWork().push_back(std::move(work));
}

// The main of the benchmarks that make windows: without a display they draw off screen.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (auto work = EndWork().rbegin(); work != EndWork().rend(); ++work) (*work)();
  return 0;
}
