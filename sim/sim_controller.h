#pragma once

#include <cstdint>
#include <optional>
#include <random>

#include "link/kvr_command.h"

namespace kvrsim {

using scopera::TKVRCommand;

// Register counts of a controller, in identification-answer terms.
struct TSimCounts {
  int InB = 0, InX = 0, InE = 0, OutQ = 0, OutD = 0, OutP = 0, OutY = 0;
};

// Everything a controller answers with; values in tenths as on the wire.
struct TSimValues {
  int16_t B[12] = {}, X[12] = {}, P[12] = {}, Y[12] = {};
  uint32_t InBits = 0, OutBits = 0;
  uint32_t AlarmWord = 0;
  uint32_t StatusWord = 0;
  int16_t SetValues[5] = {};  // SV1, HUM, SV2, GEAR, MODE as the controller holds them
};

// Modbus exception codes the controllers answer with.
enum : uint8_t { exIllegalFunction = 1, exIllegalAddress = 2, exIllegalValue = 3 };

// The values a controller takes for a set value, as on the wire (GEAR as the controller numbers
// it: -1 is the regulator's own, 0 to 3 the gears).
struct TSetValueRange {
  int16_t Min;
  int16_t Max;
};
// SV1 and SV2 -35.0 ... 120.0, HUM 0 ... 100.0, GEAR -1 ... 3, MODE 0 ... 2.
constexpr TSetValueRange kSetValueRanges[5] = {
    {-350, 1200}, {0, 1000}, {-350, 1200}, {-1, 3}, {0, 2}};

// One simulated KVR controller: answers identification, the reads of the poll plan, set-value
// writes, alarm resets and switching, with values that drift slowly; anything it does not have
// gets an exception answer, and so does a set value outside the range it takes (exception 3,
// the value unchanged).
class TSimController {
 public:
  TSimController(uint8_t address, int model, int version, TSimCounts counts, uint32_t seed);

  // The answer to a request (checksum already removed), or nothing when it stays silent.
  std::optional<TKVRCommand> Answer(const TKVRCommand& request);

  // One step of drift. It is taken at the first request after a status-word read, so the values
  // of one poll pass are consistent and the sequence is repeatable for a seed.
  void Drift();
  void SwitchOn();
  void SwitchOff();

  uint8_t Address() const { return address_; }
  int Model() const { return model_; }
  int Version() const { return version_; }
  const TSimCounts& Counts() const { return counts_; }
  TSimValues& Values() { return values_; }
  const TSimValues& Values() const { return values_; }
  bool Muted = false;
  // Non-zero: switching on and off is refused with this exception code, as a unit under local
  // control refuses it.
  uint8_t SwitchException = 0;
  TSetValueRange Ranges[5] = {kSetValueRanges[0], kSetValueRanges[1], kSetValueRanges[2],
                              kSetValueRanges[3], kSetValueRanges[4]};

 private:
  TKVRCommand Exception(const TKVRCommand& request, uint8_t code) const;
  std::optional<TKVRCommand> ReadBits(const TKVRCommand& request, uint32_t bits, int available);
  std::optional<TKVRCommand> ReadRegisters(const TKVRCommand& request);
  std::optional<TKVRCommand> WriteSetValue(const TKVRCommand& request);
  std::optional<TKVRCommand> WriteAlarmWord(const TKVRCommand& request);
  void Walk(int16_t& value, int low, int high, int step);

  uint8_t address_;
  int model_;
  int version_;
  TSimCounts counts_;
  TSimValues values_;
  std::mt19937 random_;
  bool driftDue_ = false;
};

}  // namespace kvrsim
