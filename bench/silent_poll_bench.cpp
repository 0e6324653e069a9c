// What unanswered polls leave behind in memory: the whole station, headless, against the
// kvr-sim program on a pty, with one controller that answers and thirty addresses in the tree
// that never do. After a warm-up the heap in use (mallinfo2) and the resident size are taken
// every few thousand unanswered polls; the counters give the growth per poll over the measured
// polls. The second run detaches the controller log, the third keeps the log but writes no
// alarm records or notifications, so that the share of each is seen.
//
//   QT_QPA_PLATFORM=offscreen build/bench/silent_poll_bench
//
// Each run takes a few minutes (time-outs of 5 ms, 22,000 of them).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>

#include "devices/device.h"
#include "link/controller.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/operator_prompts.h"
#include "platform/program_folder.h"
#include "shell/main_window.h"
#include "station_home.h"

namespace {

using namespace scopera;

constexpr int kSilentDevices = 30;
constexpr int kWarmUpPolls = 2000;
constexpr int kMeasuredPolls = 20000;
constexpr int kCheckpoint = 4000;

// A program folder, registry store and system folder of its own, a tree of one answering and
// thirty silent controllers, and kvr-sim serving the one on a pty.
class Installation {
 public:
  Installation() {
    const QString link = home_.Path("kvr-link");
    QFile map(home_.Path("Library/ports.map"));
    map.open(QIODevice::WriteOnly);
    map.write(("COM1=" + link + "\n").toLocal8Bit());
    map.close();
    {
      TIniFile cfg(home_.Path("Library/Main.cfg"));
      const TIniFile::Batch batch(cfg);
      cfg.WriteInteger("Communication", "PortKind", 0);
      cfg.WriteInteger("Communication", "Port", 1);
      cfg.WriteInteger("Communication", "rsTimeOut", 5);
      cfg.WriteInteger("Communication", "rsPullDelay", 1);
      cfg.WriteBool("Alarm", "OptWave", false);
    }
    QFile tree(home_.Path("Library/tree.dtf"));
    tree.open(QIODevice::WriteOnly);
    tree.write("[0]\r\nName=Odpowiada\r\nParent=-1\r\nAddress=1\r\nDeviceID=23\r\nVersion=31\r\n");
    for (int i = 1; i <= kSilentDevices; ++i)
      tree.write(QString("[%1]\r\nName=Cichy %1\r\nParent=-1\r\nAddress=%2\r\nDeviceID=23\r\n"
                         "Version=31\r\n")
                     .arg(i)
                     .arg(100 + i)
                     .toLocal8Bit());
    tree.close();
    sim_.setProcessChannelMode(QProcess::MergedChannels);
    sim_.start(KVR_SIM_PATH, {"--pty", link, "--device", "1:23:31"});
    sim_.waitForStarted(5000);
    PumpUntil([&] { return QFileInfo::exists(link); }, 5000);
  }
  ~Installation() {
    sim_.write("quit\n");
    if (!sim_.waitForFinished(2000)) sim_.kill();
  }

 private:
  bench::TStationHome home_;
  QProcess sim_;
};

// Bytes the allocator has handed out and not had back, and the resident size.
qint64 HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return qint64(info.uordblks + info.hblkhd);
}

qint64 ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return qint64(resident) * sysconf(_SC_PAGESIZE);
}

enum TPart { kWholeStation = 0, kWithoutControllerLog = 1, kWithoutAlarmHandling = 2 };

void BM_UnansweredPolls(benchmark::State& state) {
  const auto part = TPart(state.range(0));
  for (auto _ : state) {
    Installation installation;
    TSilentPrompts prompts;
    auto main = std::make_unique<TFMain>(QStringList{});
    main->SetPrompts(&prompts);
    main->RunStartup();
    main->FinishStartup();
    TController& controller = *main->Controller();
    if (!controller.Active) {
      state.SkipWithError("the link to kvr-sim did not open");
      return;
    }
    // The quiet kept after each time-out only spaces the polls out (a quarter of a second
    // each); what a poll leaves behind is the same without it.
    controller.SerialGuardMs = 0;
    if (part == kWithoutControllerLog) controller.ErrorLog = nullptr;
    qint64 unanswered = 0;
    TFMain* station = main.get();
    controller.OnDeviceUpdate = [&](TKVRDevice* device, TChangeFlags flags) {
      if (flags & dcNoAnswer) ++unanswered;
      if (part == kWithoutAlarmHandling) flags &= ~TChangeFlags(dcNoAnswer | dcAlarmCode);
      station->DeviceUpdated(device, flags);
    };
    auto pollsDone = [&](qint64 count) {
      return PumpUntil([&] { return unanswered >= count; }, 600000);
    };
    if (!pollsDone(kWarmUpPolls)) {
      state.SkipWithError("the polls did not time out");
      return;
    }
    const qint64 heap0 = HeapInUse(), rss0 = ResidentBytes(), polls0 = unanswered;
    for (int done = kCheckpoint; done <= kMeasuredPolls; done += kCheckpoint) {
      pollsDone(polls0 + done);
      std::fprintf(stderr, "  part %d: %6d polls: heap %+9.1f KB, resident %+9.1f KB\n", int(part),
                   done, (HeapInUse() - heap0) / 1024.0, (ResidentBytes() - rss0) / 1024.0);
    }
    const double polls = double(unanswered - polls0);
    state.counters["unanswered_polls"] = polls;
    state.counters["heap_B_per_poll"] = double(HeapInUse() - heap0) / polls;
    state.counters["resident_B_per_poll"] = double(ResidentBytes() - rss0) / polls;
    state.counters["heap_MB_end"] = double(HeapInUse()) / (1 << 20);
    main->close();
    main.reset();
  }
}
BENCHMARK(BM_UnansweredPolls)
    ->Arg(kWholeStation)
    ->Arg(kWithoutControllerLog)
    ->Arg(kWithoutAlarmHandling)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
