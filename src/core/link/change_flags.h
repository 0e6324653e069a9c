#pragma once

#include <cstdint>

namespace scopera {

// What changed in a device; every device report carries a set of these.
enum TChangeFlag : uint16_t {
  dcNewDevice = 0x0001,     // an identification came from an address without a device
  dcIdentChanged = 0x0002,  // model or firmware version changed
  dcStatusEdge = 0x0004,    // status word went to or from zero, or a switch was acknowledged
  dcAlarmCode = 0x0008,
  dcIdentified = 0x0010,
  dcSetValues = 0x0020,
  dcStatusWord = 0x0040,
  dcInputRegs = 0x0080,    // B or X
  dcHoldingRegs = 0x0100,  // P or Y
  dcInputBits = 0x0200,
  dcOutputBits = 0x0400,
  dcPassDone = 0x0800,  // the status word closed a poll pass; a sample is due
  dcNoAnswer = 0x1000,  // only ever set by the time-out
};

using TChangeFlags = uint16_t;

}  // namespace scopera
