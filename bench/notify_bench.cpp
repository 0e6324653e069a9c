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

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <map>
#include <memory>

#include "devices/device.h"
#include "link/controller.h"
#include "notify/notifications.h"
#include "notify/notify_settings.h"
#include "platform/message_pump.h"
#include "bench_ui_main.h"
#include "process_cpu.h"
#include "shell/main_window.h"
#include "station/station.h"
#include "station/station_listener.h"
#include "sim_station.h"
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
  Station() : station_(Home(), kDevices) { Main().Station()->AddListener(&probe_); }
  ~Station() { Main().Station()->RemoveListener(&probe_); }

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
    Main().Notifications()->Apply(s);
  }
  void Alarm(int address) { station_.Command(QString("alarm %1 0x1").arg(address)); }

  TFMain& Main() { return station_.Main(); }
  HookReceiver& Receiver() { return receiver_; }
  AlarmProbe& Probe() { return probe_; }

 private:
  HookReceiver receiver_;
  AlarmProbe probe_;
  bench::TSimStation station_;  // last: it goes first, before the receiver and the probe
};

std::unique_ptr<Station> theStation;
Station& TheStation() {
  if (!theStation) {
    theStation = std::make_unique<Station>();
    bench::AtBenchmarksEnd([] { theStation.reset(); });  // before the application goes
  }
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
