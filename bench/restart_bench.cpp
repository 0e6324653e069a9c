// The start of a station with 16 controllers whose sample files are full (2,000,000 records
// each, wrapped), after a clean stop and after an unclean one (as SIGKILL or a power cut leaves
// the files: the records on the disk, the stamps as last renewed, records written after them),
// in one run, and for comparison the start when no stamp vouches for the files (each is read
// whole, off the link's thread, its samples waiting). Before each start the files leave the page
// cache, as after a power-on. Timed: from the link's start to the first new record on the disk of
// the fifth controller identified; counted: when its first sample was taken, when all 16 have
// written again, and how many records their opens read. About 5 GB of files are built in a
// temporary folder (check `df -h` first); they go at the end.
//
//   build/bench/restart_bench

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "devices/device.h"
#include "devices/record_file.h"
#include "link/controller.h"
#include "no_gateway.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "sim_bus.h"
#include "sim_serial_port.h"

namespace {

using namespace scopera;
using scopera::bench::NoGateway;

constexpr int kControllers = 16;
constexpr int kTimed = 5;  // the fifth controller identified
constexpr int64_t kRecords = 2000000;

// Sample times of the records written while the files are prepared: each later than the one
// before, none later than the station's clock by more than a few milliseconds.
TDateTime NextTime() {
  static TDateTime last = 0;
  last = std::max(Now(), last + kOneSecond / 1000);
  return last;
}

class Plant {
 public:
  Plant() {
    qputenv("SCOPERA_HOME", home_.path().toLocal8Bit());
    cfg_ = std::make_unique<TIniFile>(LibraryDir() + "Main.cfg");
    cfg_->WriteInteger("Communication", "rsPullDelay", 20);
    for (int a = 1; a <= kControllers; ++a) {
      BuildFile(Path(a), a * 100003 % kRecords);
      bus_.Add(uint8_t(a), 23, 31);
    }
    // The first start reads every file whole and stamps it.
    Session session(*this);
    session.Settle();
  }
  ~Plant() {
    for (int a = 1; a <= kControllers; ++a) {
      QFile::remove(Path(a));
      QFile::remove(Path(a) + ".state");
    }
  }

  enum class TStop { Clean, Unclean, Unstamped };
  // A station that records three samples into each file and then stops, cleanly or not.
  void Stop(TStop how) {
    Session session(*this);
    session.Settle();
    session.Record();
    session.Settle();
    std::map<int, QByteArray> stamps;
    for (int a = 1; a <= kControllers; ++a) stamps[a] = ReadAll(Path(a) + ".state");
    session.Record();            // after the stamp: what only the short check reads
    session.controller.reset();  // its clean stop stamps every file afresh
    for (const auto& [a, bytes] : stamps) {
      if (how == TStop::Unclean) WriteAll(Path(a) + ".state", bytes);
      if (how == TStop::Unstamped) QFile::remove(Path(a) + ".state");
    }
    for (int a = 1; a <= kControllers; ++a) DropFromCache(Path(a));
  }

  // The link started as at start-up, until the fifth controller's first new record.
  struct Start {
    double fifthMs = 0, fifthTakenMs = 0, allMs = 0;
    int64_t recordsRead = 0;
  };
  Start StartStation() {
    Session session(*this, true);
    std::map<int, int> recorded, taken;
    session.controller->OnSampleRecorded = [&](TKVRDevice* device) {
      ++taken[device->Address];
      if (device->FileState == fsIdle) ++recorded[device->Address];
    };
    QElapsedTimer clock;
    clock.start();
    for (int a = 1; a <= kControllers; ++a) session.controller->QueueIdentify(a);
    session.controller->Connect();
    Start start;
    // Devices come in the order they were identified; the first `count` have all done it.
    const auto all = [&](const std::map<int, int>& done, int count) {
      if (session.controller->DeviceCount() < count) return false;
      for (int i = 0; i < count; ++i)
        if (done.count(session.controller->Device(i)->Address) == 0) return false;
      return true;
    };
    const auto nth = [&](const std::map<int, int>& done, int n) {
      return session.controller->DeviceCount() >= n &&
             done.count(session.controller->Device(n - 1)->Address) > 0;
    };
    PumpUntil([&] { return nth(taken, kTimed); }, 600000);
    start.fifthTakenMs = double(clock.nsecsElapsed()) / 1e6;
    PumpUntil([&] { return nth(recorded, kTimed); }, 600000);
    start.fifthMs = double(clock.nsecsElapsed()) / 1e6;
    PumpUntil([&] { return all(recorded, kControllers); }, 600000);
    start.allMs = double(clock.nsecsElapsed()) / 1e6;
    for (int i = 0; i < session.controller->DeviceCount(); ++i)
      start.recordsRead += session.controller->Device(i)->LastOpenRecordsRead();
    session.controller->Disconnect();
    return start;
  }

 private:
  struct Session {
    explicit Session(Plant& plant, bool linked = false) : plant(plant) {
      controller = std::make_unique<TController>(
          *plant.cfg_, std::make_unique<kvrsim::TSimSerialPort>(plant.bus_),
          std::make_unique<NoGateway>());
      controller->LoadConfig();
      controller->FileSize = int(kRecords);
      controller->SampleFolder = MonitoringDir();
      if (linked) return;
      for (int a = 1; a <= kControllers; ++a)
        controller->AddDevice(a)->OpenSampleFile(plant.Path(a));
    }
    void Record() {
      for (int i = 0; i < controller->DeviceCount(); ++i) {
        TKVRDevice* device = controller->Device(i);
        for (int k = 0; k < 3; ++k) {
          device->Sample.SampleTime = NextTime();
          device->NextSaveTime = 0;
          device->AppendSample();
        }
      }
    }
    void Settle() {
      PumpUntil(
          [&] {
            for (int i = 0; i < controller->DeviceCount(); ++i) {
              const TKVRDevice* device = controller->Device(i);
              if (device->FileState != fsIdle || device->StampRenewing()) return false;
            }
            return true;
          },
          600000);
    }
    Plant& plant;
    std::unique_ptr<TController> controller;
  };

  static QString Path(int address) {
    return MonitoringDir() + "device_" + QString::number(address) + ".irm";
  }

  // One record a second up to an hour ago; the oldest is at physical index `turn`.
  static void BuildFile(const QString& path, int64_t turn) {
    QDir().mkpath(MonitoringDir());
    const TDateTime newest = Now() - 1.0 / 24;
    TRecordFile file;
    file.Create(path);
    std::vector<TSampleRecord> block(65536);
    for (int64_t at = 0; at < kRecords; at += int64_t(block.size())) {
      const int64_t run = std::min<int64_t>(int64_t(block.size()), kRecords - at);
      for (int64_t i = 0; i < run; ++i) {
        const int64_t logical = (at + i - turn + kRecords) % kRecords;
        block[size_t(i)] = TSampleRecord{};
        block[size_t(i)].SampleTime = newest - (kRecords - 1 - logical) * kOneSecond;
      }
      file.WriteMany(at, run, block.data());
    }
  }

  static QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
  }
  // Written out, then dropped from the page cache: the next read comes from the disk.
  static void DropFromCache(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }

  QTemporaryDir home_;
  std::unique_ptr<TIniFile> cfg_;
  kvrsim::TSimBus bus_{1};
};

Plant& ThePlant() {
  static Plant plant;
  return plant;
}

void StartAfterStop(benchmark::State& state, Plant::TStop how) {
  Plant& plant = ThePlant();
  double taken = 0, all = 0, read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    plant.Stop(how);
    state.ResumeTiming();
    const Plant::Start start = plant.StartStation();
    state.SetIterationTime(start.fifthMs / 1000);
    taken += start.fifthTakenMs;
    all += start.allMs;
    read += double(start.recordsRead);
  }
  const double n = double(state.iterations());
  state.counters["fifth_taken_ms"] = taken / n;
  state.counters["all_16_written_ms"] = all / n;
  state.counters["records_read"] = read / n;
}

void BM_StartAfterCleanStop(benchmark::State& state) {
  StartAfterStop(state, Plant::TStop::Clean);
}
BENCHMARK(BM_StartAfterCleanStop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StartAfterUncleanStop(benchmark::State& state) {
  StartAfterStop(state, Plant::TStop::Unclean);
}
BENCHMARK(BM_StartAfterUncleanStop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// No stamp at all (a station of an earlier version, or a stamp lost): every file read whole.
void BM_StartWithoutStamps(benchmark::State& state) {
  StartAfterStop(state, Plant::TStop::Unstamped);
}
BENCHMARK(BM_StartWithoutStamps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
