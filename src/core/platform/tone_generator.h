#pragma once

namespace scopera {

// The PC speaker of old: short tones for the alarm, the ring and the traffic switch. The UI
// plays them through the sound card; where there is none the station stays silent.
class TToneGenerator {
 public:
  virtual ~TToneGenerator() = default;
  virtual void Beep(int hertz, int milliseconds) = 0;
};

class TSilentTone : public TToneGenerator {
 public:
  void Beep(int, int) override {}
};

}  // namespace scopera
