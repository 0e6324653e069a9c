#pragma once

#include <QString>
#include <cstdint>

namespace scopera {

class TKVRDevice;
struct TSampleRecord;

// The kinds of register of a controller, as the sample record holds them.
enum class TRegKind { B, X, E, P, Y, Q, D };

// Where a register's value lives: its kind and its position within the kind (0 for B1).
struct TRegPlace {
  TRegKind Kind;
  int Index;
};

// The letter register keys of a kind begin with ('B' of B1).
QChar RegKindLetter(TRegKind kind);

// Inputs and outputs of one bit: E, Q and D.
bool IsDigital(TRegKind kind);

// A register's value in a sample: tenths for B, X, P and Y; 0 or 1 for E, Q and D (the triacs
// follow the device's outQ relays in the output bits).
int16_t RegisterValue(const TSampleRecord& sample, const TRegPlace& place, int outQ);

// The kind and position of the register in a descriptor slot of the device; false for a slot
// beyond the device's counts.
bool RegisterPlace(const TKVRDevice& device, int slot, TRegPlace* place);

// An analogue value (tenths of its unit) as the operator reads it: one decimal in the locale's
// separator followed by the unit ("21,5°C"). A resistive input beyond its sensor's range
// (706 and above, below -255) reads "WYSOKI" or "NISKI", without a unit.
QString AnalogValueText(TRegKind kind, int16_t tenths, const QString& unit);

// A digital input or output: "Wł." when set, "Wył." when clear.
QString BitStateText(bool on);

// -32768 in place of a set value means the controller has no such value; it is not shown.
bool SetValuePresent(int16_t value);

// A set value as the station keeps it (GEAR one above the controller's own number): SV1, HUM
// and SV2 as tenths with their unit, GEAR and MODE by name. Empty when the controller has no
// such value, or when a gear or mode number has no name.
QString SetValueText(int index, int16_t value, const QString& unit);

// The current value of a device's register or set value, from its sample and its catalogue.
// Empty for a slot or index the device does not have.
QString RegisterValueText(const TKVRDevice& device, int slot);
QString SetValueText(const TKVRDevice& device, int index);

}  // namespace scopera
