// Alarm notifications, on the whole station, headless, polling 32 controllers of kvr-sim on a
// pty (pull delay 20 ms), with one web hook recipient whose HTTP receiver runs in this process
// on a free port of 127.0.0.1:
// - BM_IdleCpu: the station's CPU time (all its threads) per second of wall time while nothing
//   is sent, with the notifications off and on in the same run, and that of the sender's thread
//   alone;
// - BM_AlarmToHook: the time from an alarm record (the station's alarm event, after Alarm.log
//   was written) to the hook's request complete at the receiver, each iteration an alarm raised
//   in kvr-sim on a device not yet reported; with no burst wait (the path itself: rules, the
//   queue file written durably, the POST) and with the default burst of 30 s.
//
//   QT_QPA_PLATFORM=offscreen build/bench/notify_bench
//   (add --benchmark_filter=BM_AlarmToHook/0 for the path alone, about a minute)

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <map>
#include <memory>

#include "devices/device.h"
#include "link/controller.h"
#include "notify/notifications.h"
#include "notify/notify_settings.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/operator_prompts.h"
#include "platform/program_folder.h"
#include "process_cpu.h"
#include "shell/main_window.h"
#include "station/station.h"
#include "station/station_listener.h"
#include "station_home.h"

namespace {

using namespace scopera;

constexpr int kDevices = 32;
constexpr int kIdleWindowMs = 30000;

bench::TStationHome& Home() {
  static bench::TStationHome home;
  return home;
}

QElapsedTimer& Clock() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock;
}

// Answers every POST with 200 and notes when each request was complete.
class HookReceiver : public QObject {
 public:
  HookReceiver() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  int Port() const { return server_.serverPort(); }
  int Count() const { return int(arrivals_.size()); }
  qint64 Arrival(int i) const { return arrivals_[size_t(i)]; }

 private:
  void Read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    int length = 0;
    for (const QByteArray& line : buffer.left(end).split('\n'))
      if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toInt();
    if (buffer.size() < end + 4 + length) return;
    arrivals_.push_back(Clock().nsecsElapsed());
    buffers_.erase(socket);
    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  std::map<QTcpSocket*, QByteArray> buffers_;
  std::vector<qint64> arrivals_;
};

// When each device's alarm was recorded.
class AlarmProbe : public TStationListener {
 public:
  void AlarmEvent(TKVRDevice& device, TChangeFlags flags, bool, bool) override {
    if ((flags & dcAlarmCode) && device.Sample.AlarmWord != 0 && !Recorded.count(device.Address))
      Recorded[device.Address] = Clock().nsecsElapsed();
  }
  std::map<int, qint64> Recorded;
};

class Station {
 public:
  Station() {
    const QString link = Home().Path("kvr-link");
    QFile map(Home().Path("Library/ports.map"));
    map.open(QIODevice::WriteOnly);
    map.write(("COM1=" + link + "\n").toUtf8());
    map.close();
    TIniFile cfg(LibraryDir() + "Main.cfg");
    cfg.WriteInteger("Communication", "PortKind", 0);
    cfg.WriteInteger("Communication", "Port", 1);
    cfg.WriteInteger("Communication", "rsTimeOut", 300);
    cfg.WriteInteger("Communication", "rsPullDelay", 20);
    QStringList arguments{"--pty", link, "--delay", "0"};
    QByteArray tree;
    for (int i = 1; i <= kDevices; ++i) {
      arguments << "--device" << QString("%1:23:31").arg(i);
      tree += QString(
                  "[%1]\r\nParent=-1\r\nName=Centrala %2\r\nAddress=%2\r\nDeviceID=23\r\n"
                  "Version=31\r\n")
                  .arg(i - 1)
                  .arg(i)
                  .toLocal8Bit();
    }
    QFile treeFile(Home().Path("Library/tree.dtf"));
    treeFile.open(QIODevice::WriteOnly);
    treeFile.write(tree);
    treeFile.close();
    sim_.start(KVR_SIM_PATH, arguments);
    sim_.waitForStarted(5000);
    PumpUntil([&] { return QFileInfo::exists(link); }, 5000);
    main_ = std::make_unique<TFMain>(QStringList{});
    main_->SetPrompts(&prompts_);
    main_->RunStartup();
    main_->FinishStartup();
    main_->Station()->AddListener(&probe_);
    PumpUntil(
        [this] {
          for (const auto& device : main_->Controller()->Devices)
            if (device->RecCount == 0) return false;
          return true;
        },
        120000);
  }
  ~Station() {
    main_->Station()->RemoveListener(&probe_);
    main_->close();
    main_.reset();
    sim_.kill();
    sim_.waitForFinished(2000);
  }

  // One hook recipient of every event; `burstMs` the burst's quiet time.
  void Notify(bool on, int burstMs) {
    TNotifySettings s;
    s.Enabled = on;
    s.Station = "bench";
    s.BurstMs = burstMs;
    TNotifyRecipient hook;
    hook.Id = 1;
    hook.Name = "hook";
    hook.Channel = TChannelKind::Hook;
    hook.Address = QString("http://127.0.0.1:%1/bench").arg(receiver_.Port());
    s.Recipients = {hook};
    main_->Notifications()->Apply(s);
  }
  void Alarm(int address) {
    sim_.write(QString("alarm %1 0x1\n").arg(address).toUtf8());
    sim_.waitForBytesWritten(1000);
  }

  TFMain& Main() { return *main_; }
  HookReceiver& Receiver() { return receiver_; }
  AlarmProbe& Probe() { return probe_; }

 private:
  QProcess sim_;
  TSilentPrompts prompts_;
  HookReceiver receiver_;
  AlarmProbe probe_;
  std::unique_ptr<TFMain> main_;
};

std::unique_ptr<Station> theStation;
Station& TheStation() {
  if (!theStation) theStation = std::make_unique<Station>();
  return *theStation;
}

void BM_IdleCpu(benchmark::State& state) {
  const bool on = state.range(0) != 0;
  Station& station = TheStation();
  station.Notify(on, 30000);
  PumpFor(2000);  // the sender's start settles
  double cpu = 0, wall = 0, thread = 0;
  int64_t samples = 0;
  const int posts = station.Receiver().Count();
  for (auto _ : state) {
    int64_t records = 0;
    for (const auto& device : station.Main().Controller()->Devices) records -= device->RecCount;
    const double thread0 = ThreadCpuSeconds("notify");
    const double cpu0 = CpuSeconds();
    QElapsedTimer clock;
    clock.start();
    PumpFor(kIdleWindowMs);
    cpu += CpuSeconds() - cpu0;
    thread += ThreadCpuSeconds("notify") - thread0;
    wall += clock.elapsed() / 1000.0;
    for (const auto& device : station.Main().Controller()->Devices) records += device->RecCount;
    samples += records;
  }
  if (station.Receiver().Count() != posts) state.SkipWithError("something was sent");
  state.counters["cpu_%"] = 100.0 * cpu / wall;
  state.counters["notify_thread_%"] = 100.0 * thread / wall;
  state.counters["samples/s"] = samples / wall;
}
BENCHMARK(BM_IdleCpu)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_AlarmToHook(benchmark::State& state) {
  const int burstMs = int(state.range(0));
  Station& station = TheStation();
  station.Notify(true, burstMs);
  PumpFor(1000);
  static int nextAddress = 1;
  double longest = 0, total = 0;
  int n = 0;
  for (auto _ : state) {
    if (nextAddress > kDevices) {
      state.SkipWithError("every device has had its alarm");
      break;
    }
    const int address = nextAddress++;
    const int before = station.Receiver().Count();
    station.Alarm(address);
    const bool arrived = PumpUntil(
        [&] {
          return station.Receiver().Count() > before && station.Probe().Recorded.count(address);
        },
        burstMs + 60000);
    if (!arrived) {
      state.SkipWithError("no hook arrived");
      break;
    }
    const double seconds =
        (station.Receiver().Arrival(before) - station.Probe().Recorded[address]) / 1e9;
    state.SetIterationTime(seconds);
    longest = std::max(longest, seconds);
    total += seconds;
    ++n;
  }
  if (n) {
    state.counters["mean_ms"] = 1000 * total / n;
    state.counters["max_ms"] = 1000 * longest;
  }
}
BENCHMARK(BM_AlarmToHook)->Arg(0)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlarmToHook)->Arg(30000)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

// A main of its own: the station goes before the application.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  theStation.reset();
  return 0;
}
