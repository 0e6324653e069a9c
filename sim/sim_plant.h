#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>

#include "plant_config.h"
#include "sim_bus.h"

namespace kvrsim {

// What became of one request, for the program's log.
struct TServeNote {
  enum TKind { NotAFrame, BadChecksum, NoDevice, Muted, Dropped, Answered, Exception };
  TKind Kind = NotAFrame;
  uint8_t Addr = 0;
  uint8_t Cmd = 0;
  uint8_t Code = 0;  // the exception code
  int LateMs = 0;    // the answer went out this much later than the others
  bool Twice = false;  // and a second time
  // What a write carried, as the wire has it: "SV1=225", "GEAR=-1", "alarm word=0x00000028".
  QString Written;

  // "addr 5 fn 0x03 answered", "addr 5 fn 0x03 exception 2", "addr 7 fn 0x41 muted",
  // "addr 5 fn 0x03 answered late 1600 ms", "addr 5 fn 0x04 answered twice",
  // "addr 5 fn 0x06 answered [GEAR=2]", "addr 5 fn 0x06 exception 3 [SV1=2255]", ...
  QString Text() const;

 private:
  QString Outcome() const;
};

// The simulated bus with the misbehaviour a plant file asks for (alarms that come up later,
// controllers that fall silent now and then). Every transport serves its frames through this,
// so the pty, a tty and a TCP gateway behave alike.
class TSimPlant {
 public:
  TSimPlant(const TPlantConfig& config, uint32_t seed);

  // One request frame text in, the answer frame text out (empty when nobody answers).
  QByteArray Serve(const QByteArray& frame, TServeNote* note = nullptr);

  TSimBus& Bus() { return bus_; }
  TSimController* Find(int address);

  // Milliseconds since the start; tests put a clock of their own here.
  std::function<qint64()> NowMs;

 private:
  struct TBehaviour {
    double AlarmAfter = -1;
    uint32_t AlarmBits = 0;
    bool AlarmRaised = false;
    double MuteEvery = 0;
    double MuteFor = 0;
    int DropEvery = 0;
    int Requests = 0;
  };

  void Catch(TSimController& controller, TBehaviour& behaviour);
  bool InMuteWindow(const TBehaviour& behaviour) const;

  TSimBus bus_;
  std::map<uint8_t, TBehaviour> behaviours_;
  QElapsedTimer clock_;
};

}  // namespace kvrsim
