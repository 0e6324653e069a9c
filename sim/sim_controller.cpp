/*
 * Simulates one controller: it holds the register values, lets them wander and answers decoded
 * requests. Answer is the entry point; it picks a handler by command, and the handlers read or
 * change the shared values_ or refuse through Exception. Movement is tied to polling, not to time:
 * reading the status word marks a drift as due, and the next request that is not muted carries it
 * out first. Reads between two status reads therefore see one consistent set of values.
 */
#include "sim_controller.h"

#include <algorithm>

#include "devices/device.h"

namespace kvrsim {

using namespace scopera;

namespace {
constexpr uint32_t kStateMask = 7u << 24;
constexpr int kStateOn = 5;
constexpr uint32_t kRunningFlags = (1u << 0) | (1u << 10) | (1u << 11);  // heating, both fans

// High byte first: 01 2C is 300. The caller must have checked that both bytes are there.
uint16_t Word(const TKVRCommand& request, int at) {
  return uint16_t(request.Byte(at) << 8 | request.Byte(at + 1));
}

// Negative values travel in two's complement, so -5 goes out as FF FB.
void AppendWord(TKVRCommand& answer, uint16_t value) {
  answer.AppendByte(uint8_t(value >> 8));
  answer.AppendByte(uint8_t(value));
}
}  // namespace

// Every random start value comes from the seed, so the same seed gives the same controller. All
// twelve places of each block are filled whatever the counts say; the counts only limit what can
// be read.
TSimController::TSimController(uint8_t address, int model, int version, TSimCounts counts,
                               uint32_t seed)
    : address_(address), model_(model), version_(version), counts_(counts), random_(seed) {
  for (int i = 0; i < 12; ++i) {
    values_.B[i] = int16_t(180 + 10 * i + int(random_() % 20));
    values_.X[i] = int16_t(300 + int(random_() % 400));
    values_.P[i] = int16_t(int(random_() % 1000));
    values_.Y[i] = int16_t(int(random_() % 1000));
  }
  // The mask keeps points the controller does not have at 0: with InE = 8 only bits 0 to 7 can be
  // set.
  values_.InBits = random_() & ((1u << counts_.InE) - 1);
  values_.OutBits = random_() & ((1u << (counts_.OutQ + counts_.OutD)) - 1);
  values_.SetValues[kSV1] = 215;
  values_.SetValues[kHUM] = 450;
  values_.SetValues[kSV2] = 180;
  values_.SetValues[kGEAR] = 1;
  values_.SetValues[kMODE] = 1;
  SwitchOn();
}

void TSimController::SwitchOn() {
  // The state field is cleared before 5 goes in, or bits of the old state would mix with it. Bits
  // outside the state and the running flags are kept.
  values_.StatusWord = (values_.StatusWord & ~kStateMask) | (uint32_t(kStateOn) << 24) | kRunningFlags;
}

void TSimController::SwitchOff() { values_.StatusWord &= ~(kStateMask | kRunningFlags); }

// With step 2 the change is -2 to 2. The sum is made in int and clamped before narrowing, so it
// cannot wrap; a value that starts outside the limits jumps to the nearer one.
void TSimController::Walk(int16_t& value, int low, int high, int step) {
  const int delta = int(random_() % (2 * step + 1)) - step;
  value = int16_t(std::clamp(value + delta, low, high));
}

void TSimController::Drift() {
  for (int i = 0; i < 12; ++i) {
    Walk(values_.B[i], -200, 700, 2);
    Walk(values_.X[i], 0, 1000, 3);
    Walk(values_.P[i], 0, 1000, 5);
    Walk(values_.Y[i], 0, 1000, 5);
  }
  // About one drift in sixteen flips one point. A count of 0 is raised to 1 to avoid a division by
  // zero, and the masks below then clear the bit that this may have set.
  if (random_() % 16 == 0) values_.InBits ^= (1u << (random_() % std::max(1, counts_.InE)));
  if (random_() % 16 == 0)
    values_.OutBits ^= (1u << (random_() % std::max(1, counts_.OutQ + counts_.OutD)));
  values_.InBits &= (1u << counts_.InE) - 1;
  values_.OutBits &= (1u << (counts_.OutQ + counts_.OutD)) - 1;
}

TKVRCommand TSimController::Exception(const TKVRCommand& request, uint8_t code) const {
  TKVRCommand answer;
  answer.Addr = address_;
  answer.Cmd = request.Cmd | kExceptionBit;
  answer.AppendByte(code);
  return answer;
}

std::optional<TKVRCommand> TSimController::Answer(const TKVRCommand& request) {
  // Comes before the drift, so requests to a muted controller do not move its values.
  if (Muted) return std::nullopt;
  if (driftDue_) {
    driftDue_ = false;
    Drift();
  }
  TKVRCommand answer;
  answer.Addr = address_;
  answer.Cmd = request.Cmd;
  switch (request.Cmd) {
    case fnIdentify:
      // The order of the bytes is the layout of the answer. Model 23 with version 10 begins 00 17
      // 00 0A.
      for (int b : {0, model_, 0, version_, 0, 0, counts_.InB, counts_.InX, 0, counts_.InE,
                    counts_.OutQ, counts_.OutD, counts_.OutP, counts_.OutY})
        answer.AppendByte(uint8_t(b));
      return answer;
    case fnReadCoils:
      return ReadBits(request, values_.OutBits, counts_.OutQ + counts_.OutD);
    case fnReadInputBits:
      return ReadBits(request, values_.InBits, counts_.InE);
    case fnReadHolding:
    case fnReadInput:
      return ReadRegisters(request);
    case fnWriteSetValue:
      return WriteSetValue(request);
    case fnWriteAlarmWord:
      return WriteAlarmWord(request);
    case fnSwitchOn:
      // Checked before the state changes, so a refused switch leaves the status word as it was.
      if (SwitchException) return Exception(request, SwitchException);
      SwitchOn();
      return answer;
    case fnSwitchOff:
      if (SwitchException) return Exception(request, SwitchException);
      SwitchOff();
      return answer;
    default:
      return Exception(request, exIllegalFunction);
  }
}

// Bits go out so that folding the bytes, first byte most significant, gives bit i = point i.
std::optional<TKVRCommand> TSimController::ReadBits(const TKVRCommand& request, uint32_t bits,
                                                    int available) {
  if (request.Data.size() != 4) return Exception(request, exIllegalValue);
  const int start = Word(request, 0);
  const int count = Word(request, 2);
  // Reading must begin at point 0; fewer points than available may be asked for, but not none.
  if (start != 0 || count == 0 || count > available) return Exception(request, exIllegalAddress);
  const int n = (count + 7) / 8;
  // Clears points beyond those asked for. A shift by 32 would be undefined, hence the condition.
  if (count < 32) bits &= (1u << count) - 1;
  TKVRCommand answer;
  answer.Addr = address_;
  answer.Cmd = request.Cmd;
  answer.AppendByte(uint8_t(n));
  // For 10 points n is 2: the first byte carries points 8 and 9, the second points 0 to 7.
  for (int k = 0; k < n; ++k) answer.AppendByte(uint8_t(bits >> (8 * (n - 1 - k))));
  return answer;
}

std::optional<TKVRCommand> TSimController::ReadRegisters(const TKVRCommand& request) {
  if (request.Data.size() != 4) return Exception(request, exIllegalValue);
  const uint16_t start = Word(request, 0);
  const int count = Word(request, 2);
  std::vector<uint16_t> words;
  // A block is read from its first register on; a shorter count gives its beginning, while a start
  // inside the block matches nothing and is refused.
  auto block = [&](const int16_t* values, int available) {
    if (count == 0 || count > available) return false;
    words.assign(values, values + count);
    return true;
  };
  // Double words are read whole, high word first: 0x05000C01 goes out as 0500 0C01.
  auto dword = [&](uint32_t value) {
    if (count != 2) return false;
    words = {uint16_t(value >> 16), uint16_t(value)};
    return true;
  };
  bool ok = false;
  if (request.Cmd == fnReadInput) {
    if (start == regB) ok = block(values_.B, counts_.InB);
    if (start == regX) ok = block(values_.X, counts_.InX);
  } else {
    switch (start) {
      case regP: ok = block(values_.P, counts_.OutP); break;
      case regY: ok = block(values_.Y, counts_.OutY); break;
      case regAlarmWord: ok = dword(values_.AlarmWord); break;
      case regSetValues: ok = block(values_.SetValues, 5); break;
      case regStatusWord:
        ok = dword(values_.StatusWord);
        // Only marks the drift, so this answer still belongs to the values read before it.
        driftDue_ = true;
        break;
      default: break;
    }
  }
  if (!ok) return Exception(request, exIllegalAddress);
  TKVRCommand answer;
  answer.Addr = address_;
  answer.Cmd = request.Cmd;
  answer.AppendByte(uint8_t(2 * words.size()));
  for (uint16_t w : words) AppendWord(answer, w);
  return answer;
}

std::optional<TKVRCommand> TSimController::WriteSetValue(const TKVRCommand& request) {
  if (request.Data.size() != 4) return Exception(request, exIllegalValue);
  // The register's distance from the first set value is the index, in the order SV1, HUM, SV2,
  // GEAR, MODE.
  const int index = Word(request, 0) - regSetValues;
  if (index < 0 || index > kMODE) return Exception(request, exIllegalAddress);
  // Read as signed so that negative settings compare correctly with the limits, which are
  // themselves allowed.
  const int16_t value = int16_t(Word(request, 2));
  if (value < Ranges[index].Min || value > Ranges[index].Max)
    return Exception(request, exIllegalValue);
  values_.SetValues[index] = value;
  TKVRCommand answer = request;  // a write is acknowledged by its echo
  answer.Addr = address_;
  return answer;
}

// The reset code is the alarm word the operator wants left; a reset never raises an alarm.
std::optional<TKVRCommand> TSimController::WriteAlarmWord(const TKVRCommand& request) {
  // The size is tested first, since the other conditions read bytes that a shorter request would
  // not have. Nine bytes are register, count, a byte count of 4 and the four code bytes.
  if (request.Data.size() != 9 || Word(request, 0) != regAlarmWord || Word(request, 2) != 2 ||
      request.Byte(4) != 4)
    return Exception(request, exIllegalAddress);
  const uint32_t code = uint32_t(request.Byte(5)) << 24 | uint32_t(request.Byte(6)) << 16 |
                        uint32_t(request.Byte(7)) << 8 | request.Byte(8);
  // With alarms 0x5 and code 0x4 only 0x4 stays; code bits that are not raised have no effect.
  values_.AlarmWord &= code;
  TKVRCommand answer;
  answer.Addr = address_;
  answer.Cmd = request.Cmd;
  // The acknowledgement repeats the register and the count, not the code.
  for (int i = 0; i < 4; ++i) answer.AppendByte(request.Byte(i));
  return answer;
}

}  // namespace kvrsim
