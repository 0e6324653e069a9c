/*
 * Stands between the transports and the simulated bus, adding scheduled alarms and silences and
 * recording what became of each request. The constructor copies the plant settings into the
 * controllers and keeps a behaviour entry per address. Serve decodes the frame for the note,
 * raises a due alarm, may swallow the request, and otherwise lets the bus answer. Time comes from
 * NowMs, so replacing it shifts alarms and mute windows together.
 */
#include "sim_plant.h"

#include <cmath>

namespace kvrsim {

using namespace scopera;

QString TServeNote::Text() const {
  QString text = Outcome();
  if (LateMs > 0) text += QString(" late %1 ms").arg(LateMs);
  if (Twice) text += " twice";
  if (!Written.isEmpty()) text += " [" + Written + "]";
  return text;
}

namespace {
// A set value write carries a register and a value, two bytes each with the high byte first; a
// value of FF FF reads as -1. A register outside the five named ones is shown in hex.
QString WrittenText(const TKVRCommand& request) {
  const auto word = [&](int at) { return uint16_t(request.Byte(at) << 8 | request.Byte(at + 1)); };
  if (request.Cmd == fnWriteSetValue && request.Data.size() == 4) {
    static const char* const kNames[] = {"SV1", "HUM", "SV2", "GEAR", "MODE"};
    const int index = word(0) - regSetValues;
    const QString name = index >= 0 && index < 5
                             ? QString(kNames[index])
                             : "0x" + QString("%1").arg(word(0), 4, 16, QChar('0')).toUpper();
    return name + "=" + QString::number(int16_t(word(2)));
  }
  // Bytes 5 to 8 form the 32-bit word, high half first: 00 00 00 28 gives 0x00000028.
  if (request.Cmd == fnWriteAlarmWord && request.Data.size() == 9)
    return "alarm word=0x" +
           QString("%1").arg(uint32_t(word(5)) << 16 | word(7), 8, 16, QChar('0')).toUpper();
  return {};
}
}  // namespace

QString TServeNote::Outcome() const {
  const QString who = QString("addr %1 fn 0x%2 ").arg(Addr).arg(Cmd, 2, 16, QChar('0'));
  switch (Kind) {
    case NotAFrame:
      return "not a frame";
    case BadChecksum:
      return who + "bad checksum";
    case NoDevice:
      return who + "no such device";
    case Muted:
      return who + "muted";
    case Dropped:
      return who + "dropped";
    case Answered:
      return who + "answered";
    case Exception:
      return who + QString("exception %1").arg(Code);
  }
  return {};
}

TSimPlant::TSimPlant(const TPlantConfig& config, uint32_t seed) : bus_(seed) {
  clock_.start();
  NowMs = [this] { return clock_.elapsed(); };
  for (const TPlantDevice& d : config.Devices) {
    TSimController& c = bus_.Add(uint8_t(d.Address), d.Model, d.Version, d.Counts);
    TSimValues& v = c.Values();
    // An entry the configuration leaves unset keeps the value the controller came with from the
    // bus.
    for (int i = 0; i < 12; ++i) {
      if (d.B[i]) v.B[i] = *d.B[i];
      if (d.X[i]) v.X[i] = *d.X[i];
      if (d.P[i]) v.P[i] = *d.P[i];
      if (d.Y[i]) v.Y[i] = *d.Y[i];
    }
    for (int i = 0; i < 5; ++i) {
      if (d.SetValues[i]) v.SetValues[i] = *d.SetValues[i];
      c.Ranges[i] = d.Ranges[i];
    }
    if (d.InBits) v.InBits = *d.InBits;
    if (d.OutBits) v.OutBits = *d.OutBits;
    if (d.AlarmWord) v.AlarmWord = *d.AlarmWord;
    if (d.StatusWord) v.StatusWord = *d.StatusWord;
    c.Muted = d.Muted;
    TBehaviour& b = behaviours_[uint8_t(d.Address)];
    b.AlarmAfter = d.AlarmAfter;
    b.AlarmBits = d.AlarmBits;
    b.MuteEvery = d.MuteEvery;
    b.MuteFor = d.MuteFor;
    b.DropEvery = d.DropEvery;
  }
}

// The range is checked before the cast, which would turn 261 into 5.
TSimController* TSimPlant::Find(int address) {
  return address >= 0 && address <= 255 ? bus_.Find(uint8_t(address)) : nullptr;
}

// The alarm comes up by the clock but is only seen through a read, so raising it at the next
// request looks the same from the line and needs no timer per controller.
void TSimPlant::Catch(TSimController& controller, TBehaviour& b) {
  // AlarmAfter is in seconds, negative for no alarm. AlarmRaised makes it a one-time event, so a
  // word cleared later is not set again from here.
  if (b.AlarmAfter < 0 || b.AlarmRaised || NowMs() < b.AlarmAfter * 1000) return;
  b.AlarmRaised = true;
  controller.Values().AlarmWord |= b.AlarmBits;
}

bool TSimPlant::InMuteWindow(const TBehaviour& b) const {
  if (b.MuteEvery <= 0) return false;
  const double t = NowMs() / 1000.0;
  // With MuteEvery 60 and MuteFor 5 the silence covers 60 to 65 s, 120 to 125 s and so on; the
  // first test keeps 0 to 5 s out of it.
  return t >= b.MuteEvery && std::fmod(t, b.MuteEvery) < b.MuteFor;
}

QByteArray TSimPlant::Serve(const QByteArray& frame, TServeNote* note) {
  TServeNote local;
  TServeNote& n = note ? *note : local;
  n = TServeNote{};
  // Decoded here as well as in the bus, only to say what happened to it.
  const int colon = frame.indexOf(':');
  const int end = frame.indexOf("\r\n", colon);
  if (colon < 0 || end < 0) return {};
  TKVRCommand request;
  const int length = end - colon - 1;
  // Six hex digits are the least that hold address, function and checksum, and decoding must use
  // up every character.
  if (length < 6 || DecodePairs(frame.constData() + colon + 1, length, request) != length)
    return {};
  n.Addr = request.Addr;
  n.Cmd = request.Cmd;
  if (!CheckLrc(request)) {
    n.Kind = TServeNote::BadChecksum;
    return {};
  }
  n.Written = WrittenText(request);
  TSimController* controller = bus_.Find(request.Addr);
  if (!controller) {
    n.Kind = TServeNote::NoDevice;
    return {};
  }
  auto found = behaviours_.find(request.Addr);
  if (found != behaviours_.end()) {
    TBehaviour& b = found->second;
    // Comes before the mute test, so a due alarm is raised even by a request that gets no answer.
    Catch(*controller, b);
    if (controller->Muted || InMuteWindow(b)) {
      n.Kind = TServeNote::Muted;
      return {};
    }
    // Only requests that pass the mute test count: with DropEvery 3 the third, sixth and ninth are
    // lost.
    if (b.DropEvery > 0 && ++b.Requests % b.DropEvery == 0) {
      n.Kind = TServeNote::Dropped;
      return {};
    }
  } else if (controller->Muted) {
    n.Kind = TServeNote::Muted;
    return {};
  }
  const QByteArray answer = bus_.Serve(frame);
  if (answer.isEmpty()) return {};
  TKVRCommand decoded;
  // Leaves out the ':' in front and the CR LF behind, three characters in all.
  DecodePairs(answer.constData() + 1, int(answer.size()) - 3, decoded);
  if (decoded.Cmd & kExceptionBit) {
    n.Kind = TServeNote::Exception;
    n.Code = decoded.Data.isEmpty() ? 0 : decoded.Byte(0);
  } else {
    n.Kind = TServeNote::Answered;
  }
  return answer;
}

}  // namespace kvrsim
