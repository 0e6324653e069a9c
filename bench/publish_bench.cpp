// Publishing to MQTT, against a mosquitto broker the benchmark starts on a free port of
// 127.0.0.1 with a configuration of its own:
// - BM_PublishToBroker: messages per second through the publisher's queue and connection at
//   QoS 0 and QoS 1, each message a sample of a controller with every register (~2 KB of JSON);
// - BM_SamplePayload: building that JSON, the window thread's share of each sample;
// - BM_StationCpu: the station, headless, polling 64 controllers of kvr-sim on a pty with a pull
//   delay of 20 ms and a sample per pass, without and with publishing, in the same run; its CPU
//   time (all its threads) per second of wall time, and that of the connection's thread alone.
//
//   QT_QPA_PLATFORM=offscreen build/bench/publish_bench
//   (add --benchmark_filter=BM_Publish to leave out the two minutes of the station)

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <memory>

#include "devices/device.h"
#include "link/controller.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "bench_ui_main.h"
#include "process_cpu.h"
#include "publish/mqtt_connection.h"
#include "publish/mqtt_payload.h"
#include "publish/mqtt_publisher.h"
#include "publish/publish_queue.h"
#include "shell/main_window.h"
#include "sim_station.h"
#include "station_home.h"

namespace {

using namespace scopera;

constexpr int kStationDevices = 64;
constexpr int kStationWindowMs = 30000;

// The benchmark's own station folders, which also hold the broker's files.
bench::TStationHome& Home() {
  static bench::TStationHome home;
  return home;
}

class BenchBroker {
 public:
  BenchBroker() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port_ = probe.serverPort();
    probe.close();
    QFile conf(Home().Path("mosquitto.conf"));
    conf.open(QIODevice::WriteOnly);
    conf.write("listener " + QByteArray::number(port_) + " 127.0.0.1\nallow_anonymous true\n");
    if (::geteuid() == 0) conf.write("user root\n");
    conf.close();
    process_.start("mosquitto", {"-c", conf.fileName()});
    process_.waitForStarted(5000);
    PumpUntil(
        [this] {
          QTcpSocket socket;
          socket.connectToHost(QHostAddress::LocalHost, quint16(port_));
          return socket.waitForConnected(200);
        },
        10000);
  }
  ~BenchBroker() {
    process_.terminate();
    process_.waitForFinished(5000);
  }
  int Port() const { return port_; }

 private:
  int port_ = 0;
  QProcess process_;
};

// Made on first use, ended before the application.
std::unique_ptr<BenchBroker> theBroker;
BenchBroker& Broker() {
  if (!theBroker) {
    theBroker = std::make_unique<BenchBroker>();
    bench::AtBenchmarksEnd([] { theBroker.reset(); });
  }
  return *theBroker;
}

// A controller with every register, as a sample of it is published.
QByteArray SamplePayload() {
  static TKVRDevice device(1, nullptr);
  static bool ready = false;
  if (!ready) {
    Home();
    device.SetRegisterCounts(12, 12, 16, 12, 8, 8, 12);
    device.IdVersion = 31;
    device.SetModel(23);
    for (int i = 0; i < 12; ++i) device.Sample.B[i] = int16_t(200 + i);
    device.Sample.StatusWord = 5u << 24;
    device.Sample.SampleTime = Now();
    ready = true;
  }
  return Compact(DeviceJson(device, device.Sample, "Centrala nawiewna 1", "hala", Now()));
}

void BM_SamplePayload(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SamplePayload());
  state.counters["bytes"] = double(SamplePayload().size());
}
BENCHMARK(BM_SamplePayload);

void BM_PublishToBroker(benchmark::State& state) {
  const int qos = int(state.range(0));
  constexpr int kBatch = 20000;
  TMqttSettings settings;
  settings.Enabled = true;
  settings.Port = Broker().Port();
  settings.Station = "bench";
  settings.QoS = qos;
  auto queue = std::make_shared<TPublishQueue>(kBatch);
  QThread thread;
  auto* connection = new TMqttConnection(settings, queue, TMqttConnection::TMode::Publish);
  connection->moveToThread(&thread);
  QObject::connect(&thread, &QThread::finished, connection, &QObject::deleteLater);
  bool connected = false;
  QObject::connect(connection, &TMqttConnection::Connected, [&connected] { connected = true; });
  thread.start();
  QMetaObject::invokeMethod(connection, &TMqttConnection::Begin, Qt::QueuedConnection);
  if (!PumpUntil([&] { return connected; }, 10000)) {
    state.SkipWithError("no broker");
    thread.quit();
    thread.wait();
    return;
  }
  TMqttMessage message;
  message.Topic = "scopera/bench/device/1/sample";
  message.Payload = SamplePayload();
  message.QoS = qos;
  int64_t sent = 0;
  for (auto _ : state) {
    const int64_t target = connection->Delivered() + kBatch;
    for (int i = 0; i < kBatch; ++i) queue->Push(message);
    connection->ScheduleDrain();
    while (connection->Delivered() < target) QThread::usleep(200);
    sent += kBatch;
  }
  state.counters["msgs/s"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
  QMetaObject::invokeMethod(
      connection, [connection] { connection->Finish(2000); }, Qt::QueuedConnection);
  PumpFor(200);
  thread.quit();
  thread.wait();
}
BENCHMARK(BM_PublishToBroker)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One station for both measurements, so that they differ only in the publishing; a sample of
// every controller every second.
using Station = bench::TSimStation;

std::unique_ptr<Station> theStation;
Station& TheStation() {
  if (!theStation) {
    theStation = std::make_unique<Station>(Home(), kStationDevices, [](TIniFile& cfg) {
      cfg.WriteFloat("System", "SavePeriod", kOneSecond);
    });
    bench::AtBenchmarksEnd([] { theStation.reset(); });
  }
  return *theStation;
}

void BM_StationCpu(benchmark::State& state) {
  const bool publishing = state.range(0) != 0;
  // The broker before the station, so that the station goes first at the end.
  const int port = Broker().Port();
  TFMain& main = TheStation().Main();
  TMqttSettings settings;
  settings.Enabled = publishing;
  settings.Port = port;
  settings.Station = "bench";
  main.Publisher()->Apply(settings);
  if (publishing && !PumpUntil([&] { return main.Publisher()->Connected(); }, 10000)) {
    state.SkipWithError("no broker");
    return;
  }
  double cpu = 0, wall = 0, threadCpu = 0;
  int64_t samples = 0, delivered = 0;
  for (auto _ : state) {
    int64_t records = 0;
    for (const auto& device : main.Controller()->Devices) records -= device->RecCount;
    const int64_t deliveredBefore = main.Publisher()->Delivered();
    const double thread0 = ThreadCpuSeconds("mqtt");
    const double cpu0 = CpuSeconds();
    QElapsedTimer clock;
    clock.start();
    PumpFor(kStationWindowMs);
    cpu += CpuSeconds() - cpu0;
    threadCpu += ThreadCpuSeconds("mqtt") - thread0;
    wall += clock.elapsed() / 1000.0;
    for (const auto& device : main.Controller()->Devices) records += device->RecCount;
    samples += records;
    delivered += main.Publisher()->Delivered() - deliveredBefore;
  }
  state.counters["cpu_%"] = 100.0 * cpu / wall;
  state.counters["mqtt_thread_%"] = 100.0 * threadCpu / wall;
  state.counters["samples/s"] = samples / wall;
  state.counters["published/s"] = delivered / wall;
}
BENCHMARK(BM_StationCpu)
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
