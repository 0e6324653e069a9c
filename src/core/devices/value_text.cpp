/*
 * Turns slot numbers and set value indexes into the text shown for them. For a slot, RegisterPlace
 * finds the kind and the index, RegisterValue takes the reading from the sample, and IsDigital
 * decides between on/off wording and a number with its unit. Set values are reached by index and
 * skip the slot lookup.
 */
#include "value_text.h"

#include <algorithm>

#include "devices/device.h"
#include "devices/name_tables.h"
#include "platform/number_text.h"

namespace scopera {

// Fills *place only when it returns true; a slot that belongs to no present register leaves it
// untouched.
bool RegisterPlace(const TKVRDevice& device, int slot, TRegPlace* place) {
  struct TBlock {
    TRegKind Kind;
    int First;
    int Count;
  };
  // The sample holds twelve values of each analogue kind, whatever a count says.
  const auto analog = [](int count) { return std::min(count, kMaxAnalogRegs); };
  // Q and D share one run of slots, D starting right after the last Q: with OutQ 4, slot kSlotQD +
  // 5 is D with index 1.
  const TBlock blocks[] = {
      {TRegKind::B, kSlotB, analog(device.InB)},
      {TRegKind::X, kSlotX, analog(device.InX)},
      {TRegKind::E, kSlotE, std::min(device.InE, kMaxInputBits)},
      {TRegKind::P, kSlotP, analog(device.OutP)},
      {TRegKind::Y, kSlotY, analog(device.OutY)},
      {TRegKind::Q, kSlotQD, device.OutQ},
      {TRegKind::D, kSlotQD + device.OutQ, device.OutD},
  };
  for (const TBlock& block : blocks) {
    // The kRegSlots bound also limits Q and D, whose counts are not capped above.
    if (slot >= block.First && slot < block.First + block.Count && slot < kRegSlots) {
      *place = {block.Kind, slot - block.First};
      return true;
    }
  }
  return false;
}

QString AnalogValueText(TRegKind kind, int16_t tenths, const QString& unit) {
  if (kind == TRegKind::B) {
    // Out of range the reading is a word, which carries no unit.
    const QString text = BValueText(tenths);
    // Equal texts mean BValueText gave the plain number. The unit is joined without a space, so
    // any space must come with it.
    return text == TenthsText(tenths) ? text + unit : text;
  }
  return TenthsText(tenths) + unit;
}

QString BitStateText(bool on) {
  return QString::fromUtf8(on ? "Wł." : "Wył.");
}

bool SetValuePresent(int16_t value) {
  return value != kNoSetValue;
}

QString SetValueText(int index, int16_t value, const QString& unit) {
  // Checked before the switch, so the marker for no value is never shown as a number or looked up
  // as a name.
  if (!SetValuePresent(value)) return QString();
  switch (index) {
    case kGEAR:
      return GearName(value);
    case kMODE:
      return ModeName(value);
    default:
      return TenthsText(value) + unit;
  }
}

QChar RegKindLetter(TRegKind kind) {
  switch (kind) {
    case TRegKind::B:
      return 'B';
    case TRegKind::X:
      return 'X';
    case TRegKind::E:
      return 'E';
    case TRegKind::P:
      return 'P';
    case TRegKind::Y:
      return 'Y';
    case TRegKind::Q:
      return 'Q';
    case TRegKind::D:
      return 'D';
  }
  return '?';
}

bool IsDigital(TRegKind kind) {
  return kind == TRegKind::E || kind == TRegKind::Q || kind == TRegKind::D;
}

// Does not check the index, so the place must come from RegisterPlace for the same device, and
// outQ must be the count used there.
int16_t RegisterValue(const TSampleRecord& sample, const TRegPlace& place, int outQ) {
  const int i = place.Index;
  switch (place.Kind) {
    case TRegKind::B:
      return sample.B[i];
    case TRegKind::X:
      return sample.X[i];
    case TRegKind::P:
      return sample.P[i];
    case TRegKind::Y:
      return sample.Y[i];
    case TRegKind::E:
      // The shift binds tighter than the &, so this is bit i as 0 or 1.
      return sample.InBits >> i & 1;
    case TRegKind::Q:
      return sample.OutBits >> i & 1;
    case TRegKind::D:
      // D bits follow the Q bits in the same word: with outQ 4, index 2 reads bit 6.
      return sample.OutBits >> (outQ + i) & 1;
  }
  return 0;
}

QString RegisterValueText(const TKVRDevice& device, int slot) {
  TRegPlace place{};
  if (!RegisterPlace(device, slot, &place)) return QString();
  const TSampleRecord& sample = device.Sample;
  const TRegInfo* reg = device.RegInfo(slot);
  // A slot without register info still shows its value, only without a unit.
  const QString unit = reg ? reg->Unit : QString();
  const int16_t value = RegisterValue(sample, place, device.OutQ);
  return IsDigital(place.Kind) ? BitStateText(value != 0)
                               : AnalogValueText(place.Kind, value, unit);
}

QString SetValueText(const TKVRDevice& device, int index) {
  // Checked before the index reaches SV and Params; an index outside gives an empty text, as a
  // missing value does.
  if (index < 0 || index >= kSetValues) return QString();
  return SetValueText(index, device.Sample.SV[index], device.Params[index].Unit);
}

}  // namespace scopera
