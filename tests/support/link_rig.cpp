/*
 * Joins a controller to a simulated bus that it reaches through an in-process serial port or a
 * fake gateway, both served by the same Bus. Each device update the controller reports is appended
 * to Updates. Counting, waiting and the last-flags query read that list, and the wait runs the
 * event loop so that new updates can arrive.
 */
#include "link_rig.h"

#include "platform/message_pump.h"
#include "platform/program_folder.h"

namespace scopera::testing {

LinkRig::LinkRig() : Cfg(LibraryDir() + "Main.cfg"), Bus(1) {
  auto port = std::make_unique<kvrsim::TSimSerialPort>(Bus);
  auto gateway = std::make_unique<FakeGateway>();
  Port = port.get();
  Gateway = gateway.get();
  Gateway->Respond = [this](const QByteArray& frame) { return Bus.Serve(frame); };
  Controller = std::make_unique<TController>(Cfg, std::move(port), std::move(gateway));
  Controller->SampleFolder = MonitoringDir();
  Controller->Prompts = &Prompts;
  Controller->Session = &Session;
  Controller->AlarmRecords = &Alarms;
  Controller->ErrorLog = &ErrorLog;
  Controller->EthLog = &EthLog;
  Controller->OnDeviceUpdate = [this](TKVRDevice* device, TChangeFlags flags) {
    Updates.push_back({device, flags});
  };
}

// Members are destroyed in reverse order, so the prompts, session and logs would go while the
// controller still points at them; it is dropped first.
LinkRig::~LinkRig() { Controller.reset(); }

int LinkRig::CountFlag(TChangeFlags flag) const {
  int n = 0;
  for (const Update& u : Updates)
    if (u.Flags & flag) ++n;
  return n;
}

bool LinkRig::WaitForFlag(TChangeFlags flag, int count, int timeoutMs) {
  // Counted from now: with 2 such updates already logged and a `count` of 1, it waits for the
  // third.
  const int target = CountFlag(flag) + count;
  return PumpUntil([&] { return CountFlag(flag) >= target; }, timeoutMs);
}

TChangeFlags LinkRig::LastFlags(int address) const {
  for (auto it = Updates.rbegin(); it != Updates.rend(); ++it)
    if (it->Device->Address == address) return it->Flags;
  return 0;
}

}  // namespace scopera::testing
