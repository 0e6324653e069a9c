// One request and its answer over a pseudo-terminal, against the kvr-sim program, next to the
// time the same two frames take on a 9600-baud line.
//
//   build/bench/pty_roundtrip_bench --benchmark_min_time=2

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "link/kvr_command.h"
#include "link/rs232.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"

namespace {

using namespace scopera;

// 8 data bits, no parity, one stop bit: ten bits on the wire per character.
double WireSeconds(int characters, int baud) { return characters * 10.0 / baud; }

void BM_StatusReadOverPty(benchmark::State& state) {
  QTemporaryDir home;
  qputenv("SCOPERA_HOME", home.path().toLocal8Bit());
  const QString link = home.path() + "/link";
  QProcess sim;
  sim.start(KVR_SIM_PATH, {"--pty", link, "--delay", "0", "--device", "5:23:10"});
  if (!sim.waitForStarted() || !PumpUntil([&] { return QFileInfo::exists(link); }, 5000)) {
    state.SkipWithError("kvr-sim did not start");
    return;
  }
  QFile map(LibraryDir() + "ports.map");
  map.open(QIODevice::WriteOnly);
  map.write(("COM1=" + link + "\n").toUtf8());
  map.close();

  TComm comm;
  comm.SetPort(1);
  QByteArray received;
  comm.OnCharReceived = [&](int) {
    char buffer[256];
    int n;
    while ((n = comm.Read(buffer, sizeof buffer)) > 0) received.append(buffer, n);
  };
  if (!comm.Open()) {
    state.SkipWithError("the link did not open");
    return;
  }
  TKVRCommand request;
  request.Addr = 5;
  request.Cmd = fnReadHolding;
  for (uint8_t b : {0xFE, 0x80, 0x00, 0x02}) request.AppendByte(b);
  AppendLrc(request);
  const QByteArray frame = EncodeFrame(request);

  int answerLength = 0;
  for (auto _ : state) {
    received.clear();
    comm.Write(frame);
    if (!PumpUntil([&] { return received.endsWith("\r\n"); }, 1000)) {
      state.SkipWithError("no answer");
      break;
    }
    answerLength = int(received.size());
  }
  const int characters = int(frame.size()) + answerLength;
  state.counters["chars"] = characters;
  state.counters["wire_9600_ms"] = WireSeconds(characters, 9600) * 1000;
  sim.write("quit\n");
  sim.waitForFinished(2000);
}
BENCHMARK(BM_StatusReadOverPty)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
