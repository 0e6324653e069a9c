#pragma once

#include <memory>
#include <vector>

#include "devices/device.h"
#include "link/controller.h"
#include "platform/ini_file.h"
#include "sim_bus.h"
#include "sim_serial_port.h"
#include "support/fakes.h"
#include "support/temp_home.h"

namespace scopera::testing {

// A controller wired to a simulated bus through the in-process serial port, with every view
// and guard recorded, in a fresh program folder.
class LinkRig {
 public:
  struct Update {
    TKVRDevice* Device;
    TChangeFlags Flags;
  };

  LinkRig();
  ~LinkRig();

  // Runs the event loop until `count` more updates carrying `flag` have arrived, or the limit.
  bool WaitForFlag(TChangeFlags flag, int count = 1, int timeoutMs = 5000);
  int CountFlag(TChangeFlags flag) const;
  // The flags of the last update of the device at `address`.
  TChangeFlags LastFlags(int address) const;

  TempHome Home;
  TIniFile Cfg;
  kvrsim::TSimBus Bus;
  kvrsim::TSimSerialPort* Port;  // owned by the controller
  FakeGateway* Gateway;          // owned by the controller
  std::unique_ptr<TController> Controller;
  ScriptedPrompts Prompts;
  FakeSession Session;
  RecordingAlarms Alarms;
  RecordingLog ErrorLog;
  RecordingEthLog EthLog;
  std::vector<Update> Updates;
};

}  // namespace scopera::testing
