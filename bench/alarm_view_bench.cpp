// The alarm history's table over Alarm.log of 10 MB, 100 MB and 1 GB: the time from opening
// the file to the first window of rows (the newest 40, made as the window draws them), the time
// to the whole index, and the memory the process holds then (resident, from the kernel, the
// file's bytes read through the page cache and not held). And on 1 GB, the time to apply
// "tylko alarmy": to its first rows and to the whole file read again.
//
// The log is that of a plant with one silent controller: its unanswered poll every second, and
// every 1000th record an alarm of another device. The file is written once per size in a
// temporary folder (the first run of a size takes the writing too, not timed) and then read
// from the page cache: the times are those of a file the station has just been writing.
//
//   build/bench/alarm_view_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "history/alarm_log_format.h"
#include "history/record_model.h"
#include "platform/message_pump.h"
#include "platform/text_codec.h"

namespace {

using namespace scopera;
using Clock = std::chrono::steady_clock;

constexpr int kWindowRows = 40;  // rows of a maximised window

QLocale Polish() {
  return QLocale(QLocale::Polish, QLocale::Poland);
}

int64_t ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return int64_t(resident) * sysconf(_SC_PAGESIZE);
}

class Logs {
 public:
  // Alarm.log of at least `bytes` bytes, written the first time it is asked for.
  QString Log(int64_t bytes) {
    const QString path = dir_.path() + QString("/Alarm_%1.log").arg(bytes);
    if (QFile::exists(path)) return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    const QByteArray silent = ToCp1250(QString::fromUtf8(
        "\r\n\tUżytkownik:\tJan\r\n\tRegulator:\tSerwerownia\r\n\tModel:\t\t23\r\n"
        "\tWersja:\t\t31\r\n\tAdres:\t\t6\r\n\tPodłączony:Nie\r\n\tKod alarmu:\t0\r\n"));
    const QByteArray alarm = ToCp1250(QString::fromUtf8(
        "\r\n\tUżytkownik:\tJan\r\n\tRegulator:\tWentylacja lakierni\r\n\tModel:\t\t23\r\n"
        "\tWersja:\t\t31\r\n\tAdres:\t\t2\r\n\tPodłączony:Tak\r\n\tKod alarmu:\t513\r\n"));
    const QLocale polish = Polish();
    QByteArray chunk;
    QByteArray day;
    int64_t written = 0;
    for (int64_t i = 0; written < bytes; ++i) {
      const int second = int(i % 86400);
      if (second == 0)
        day = polish.toString(QDate(2026, 1, 1).addDays(i / 86400), QLocale::ShortFormat)
                  .toLatin1();
      chunk += day;
      if (second != 0) {  // the log leaves the time out at midnight
        char time[16];
        std::snprintf(time, sizeof time, " %02d:%02d:%02d", second / 3600, second / 60 % 60,
                      second % 60);
        chunk += time;
      }
      chunk += i % 1000 == 999 ? alarm : silent;
      if (chunk.size() >= (256 << 10)) {
        if (file.write(chunk) != chunk.size()) return QString();
        written += chunk.size();
        chunk.clear();
      }
    }
    return path;
  }

 private:
  QTemporaryDir dir_;
};

Logs& TheLogs() {
  static Logs logs;
  return logs;
}

// Pumps the model's batches until the window's rows are there; then makes them as the window
// does when it draws.
void FirstRows(TRecordModel& model) {
  PumpUntil([&model] { return model.RowCount() >= kWindowRows || model.Complete(); }, -1);
  for (int64_t row = 0; row < std::min<int64_t>(kWindowRows, model.RowCount()); ++row)
    benchmark::DoNotOptimize(model.Row(row));
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void BM_OpenAlarmLog(benchmark::State& state) {
  const int64_t bytes = state.range(0) << 20;
  const QString path = TheLogs().Log(bytes);
  if (path.isEmpty()) {
    state.SkipWithError("cannot write the log");
    return;
  }
  QLocale::setDefault(Polish());
  double firstMs = 0, wholeMs = 0;
  int64_t residentFirst = 0, residentWhole = 0, records = 0, rows = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    TRecordModel model(std::make_shared<TAlarmLogFormat>(Polish()));
    if (!model.OpenFile(path)) {
      state.SkipWithError("cannot open the log");
      return;
    }
    FirstRows(model);
    const auto first = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(first - start).count());
    firstMs += Ms(first - start);
    residentFirst = std::max(residentFirst, ResidentBytes());
    PumpUntil([&model] { return model.Complete(); }, -1);
    wholeMs += Ms(Clock::now() - start);
    residentWhole = std::max(residentWhole, ResidentBytes());
    records = model.RecordCount();
    rows = model.RowCount();
  }
  const double n = double(state.iterations());
  state.counters["file_MB"] = double(QFile(path).size()) / (1 << 20);
  state.counters["records"] = double(records);
  state.counters["rows"] = double(rows);
  state.counters["first_rows_ms"] = firstMs / n;
  state.counters["whole_index_ms"] = wholeMs / n;
  state.counters["rss_MB_first_rows"] = double(residentFirst) / (1 << 20);
  state.counters["rss_MB_whole_index"] = double(residentWhole) / (1 << 20);
}
BENCHMARK(BM_OpenAlarmLog)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1024)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// "Tylko alarmy" ticked on the whole index of 1 GB: the rows it shows first, then the whole
// file read again through the filter.
void BM_OnlyAlarmsFilter1GB(benchmark::State& state) {
  const QString path = TheLogs().Log(int64_t(1024) << 20);
  if (path.isEmpty()) {
    state.SkipWithError("cannot write the log");
    return;
  }
  QLocale::setDefault(Polish());
  TRecordModel model(std::make_shared<TAlarmLogFormat>(Polish()));
  if (!model.OpenFile(path)) {
    state.SkipWithError("cannot open the log");
    return;
  }
  PumpUntil([&model] { return model.Complete(); }, -1);
  double firstMs = 0, wholeMs = 0;
  int64_t rows = 0, resident = 0;
  bool only = false;
  for (auto _ : state) {
    only = !only;  // on, off, on: each a change the operator makes
    TRecordFilter filter;
    filter.OnlyAlarms = only;
    const auto start = Clock::now();
    model.SetFilter(filter);
    FirstRows(model);
    const auto first = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(first - start).count());
    firstMs += Ms(first - start);
    PumpUntil([&model] { return model.Complete(); }, -1);
    wholeMs += Ms(Clock::now() - start);
    if (only) rows = model.RowCount();
    resident = std::max(resident, ResidentBytes());
  }
  const double n = double(state.iterations());
  state.counters["alarm_rows"] = double(rows);
  state.counters["first_rows_ms"] = firstMs / n;
  state.counters["whole_file_ms"] = wholeMs / n;
  state.counters["rss_MB"] = double(resident) / (1 << 20);
}
BENCHMARK(BM_OnlyAlarmsFilter1GB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
