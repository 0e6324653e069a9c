#pragma once

#include <cstdint>

namespace scopera {

class TKVRDevice;

// Where a manual alarm reset is recorded (the alarm log and the alarm history).
class TAlarmRecords {
 public:
  virtual ~TAlarmRecords() = default;
  virtual void AppendResetRecord(TKVRDevice& device, uint32_t code) = 0;
};

}  // namespace scopera
