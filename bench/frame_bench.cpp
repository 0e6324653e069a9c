// Frames per second through the station's side of a poll pass: encode the request, assemble and
// decode the answer text, dispatch it into the device record. The answers come from the
// simulated controller, computed once, so the figure is the station's alone.
//
//   build/bench/frame_bench --benchmark_min_time=2

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstring>

#include "devices/device.h"
#include "link/controller.h"
#include "link/serial_port.h"
#include "no_gateway.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "sim_bus.h"

namespace {

using namespace scopera;
using scopera::bench::NoGateway;

// A line whose far end answers from a table: the answer to the n-th request of a pass.
class ReplayPort : public TSerialPort {
 public:
  bool Open() override { return open_ = true; }
  void Close() override { open_ = false; }
  bool Connected() const override { return open_; }
  int Write(const QByteArray& text) override {
    pending_ = &Answers[next_];
    next_ = (next_ + 1) % Answers.size();
    return int(text.size());
  }
  int Read(char* buffer, int length) override {
    if (!pending_) return 0;
    const int n = std::min<int>(length, int(pending_->size()));
    std::memcpy(buffer, pending_->constData(), size_t(n));
    pending_ = nullptr;
    return n;
  }
  void Arrive() {
    if (OnCharReceived) OnCharReceived(int(pending_->size()));
  }
  void SetPort(int) override {}
  void SetBaudRate(TBaudRate) override {}
  void SetByteSize(int) override {}
  void SetParity(TParity) override {}
  void SetStopBits(TStopBits) override {}
  void SetFlowControl(TFlowControl) override {}
  void SetEventMask(uint32_t) override {}
  int Port() const override { return 1; }
  TBaudRate BaudRate() const override { return cbr9600; }
  int ByteSize() const override { return 8; }
  TParity Parity() const override { return cpNONE; }
  TStopBits StopBits() const override { return csbONE; }

  std::vector<QByteArray> Answers;

 private:
  bool open_ = false;
  size_t next_ = 0;
  const QByteArray* pending_ = nullptr;
};

// A controller with one device of the largest model, its poll pass and the simulator's answers.
struct PassRig {
  PassRig() {
    qputenv("SCOPERA_HOME", home.path().toLocal8Bit());
    cfg = std::make_unique<TIniFile>(LibraryDir() + "Main.cfg");
    auto port = std::make_unique<ReplayPort>();
    replay = port.get();
    controller =
        std::make_unique<TController>(*cfg, std::move(port), std::make_unique<NoGateway>());
    kvrsim::TSimController& sim = bus.Add(5, 240, 31);
    device = controller->AddDevice(5);
    device->SetModel(240);
    const kvrsim::TSimCounts& n = sim.Counts();
    device->SetRegisterCounts(n.InB, n.InX, n.InE, n.OutY, n.OutQ, n.OutD, n.OutP);
    controller->QueuePollPass();
    for (int i = 0; i < controller->QueueLength(); ++i) {
      TKVRCommand request = controller->Queued(i);
      pass.push_back(request);
      AppendLrc(request);
      replay->Answers.push_back(bus.Serve(EncodeFrame(request)));
    }
    while (controller->QueueLength() > 0) controller->RemoveCommand(0);
    controller->Connect();
    controller->PollTimer.stop();
  }

  QTemporaryDir home;
  std::unique_ptr<TIniFile> cfg;
  kvrsim::TSimBus bus;
  ReplayPort* replay;
  std::unique_ptr<TController> controller;
  TKVRDevice* device;
  std::vector<TKVRCommand> pass;
};

// The whole path the link takes per frame: the send step's encoding, the serial receive handler,
// the checksum and the dispatch, timers included.
void BM_PollPassThroughController(benchmark::State& state) {
  PassRig rig;
  int64_t frames = 0;
  for (auto _ : state) {
    for (const TKVRCommand& request : rig.pass) {
      rig.controller->SendCommand(request);
      rig.replay->Arrive();
    }
    frames += int64_t(rig.pass.size());
  }
  rig.controller->AnswerTimer.stop();
  if (rig.device->Sample.SampleTime == 0) state.SkipWithError("no pass was completed");
  state.SetItemsProcessed(frames);
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PollPassThroughController);

// Encoding, decoding and dispatch alone, without the timers of the send step.
void BM_EncodeDecodeDispatch(benchmark::State& state) {
  PassRig rig;
  int64_t frames = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < rig.pass.size(); ++i) {
      TKVRCommand request = rig.pass[i];
      AppendLrc(request);
      benchmark::DoNotOptimize(EncodeFrame(request));
      rig.controller->LastStart = uint16_t(request.Byte(0) << 8 | request.Byte(1));
      const QByteArray& text = rig.replay->Answers[i];
      TKVRCommand answer;
      DecodePairs(text.constData() + 1, int(text.size()) - 3, answer);
      if (CheckLrc(answer)) rig.controller->DispatchAnswer(answer);
    }
    frames += int64_t(rig.pass.size());
  }
  state.SetItemsProcessed(frames);
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeDecodeDispatch);

}  // namespace
