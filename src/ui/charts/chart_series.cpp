/*
 * Translates the chart's fixed slot numbers into the registers of a particular device, and gives
 * each kind of series its starting look, its values, caption and unit. SlotInfo comes first: the
 * lookups for value, caption and unit take its result, where the kind selects the source and the
 * index or register selects the element in it.
 */
#include "chart_series.h"

#include "devices/device.h"

namespace scopera {

namespace {
// The names of the set values the chart shows, for a device whose catalogue is not loaded yet.
const char* const kSetValueNames[kChartSetValues] = {"SV1", "HUM", "SV2", "GEAR"};
}  // namespace

// Each block is tested against the device's own count, so a slot inside a block but past that
// count ends as skNone. With OutP = 3, slot 18 gives P with index 2 and register kSlotP + 2, while
// slot 19 gives skNone.
TSlotInfo SlotInfo(const TKVRDevice& device, int slot) {
  TSlotInfo info;
  auto within = [&](int first, int count, TSlotKind kind, int registerSlot) {
    if (slot < first || slot >= first + count) return false;
    info.Kind = kind;
    info.Index = slot - first;
    info.Register = registerSlot + info.Index;
    return true;
  };
  if (slot < 0 || slot >= kSeriesSlots) return info;
  if (slot < kSeriesP) {
    if (within(kSeriesOutputs, device.OutQ, skQ, kSlotQD)) return info;
    // D follows Q without a gap. With OutQ = 6, slot 7 is the second D: its register is kSlotQD +
    // 7, and the index, first set to 1, becomes 7.
    if (within(kSeriesOutputs + device.OutQ, device.OutD, skD, kSlotQD + device.OutQ)) {
      info.Index = slot;  // bit of OutBits, counted over Q and D together
      return info;
    }
    return info;
  }
  if (within(kSeriesP, device.OutP, skP, kSlotP)) return info;
  if (within(kSeriesY, device.OutY, skY, kSlotY)) return info;
  if (within(kSeriesInputs, device.InE, skE, kSlotE)) return info;
  if (within(kSeriesB, device.InB, skB, kSlotB)) return info;
  if (within(kSeriesX, device.InX, skX, kSlotX)) return info;
  if (within(kSeriesSetValues, kChartSetValues, skSetValue, 0)) return info;
  return TSlotInfo{};
}

TChartSeries DefaultSeries(TSlotKind kind) {
  struct TDefault {
    TColorRef Color;
    uint8_t Style;
  };
  TDefault d{0, lsSolid};
  switch (kind) {
    case skQ:
    case skE:
      d = {ColorRefOf(0, 255, 0), lsDot};
      break;
    case skD:
      d = {ColorRefOf(255, 255, 0), lsDot};
      break;
    case skP:
      d = {ColorRefOf(255, 0, 0), lsDash};
      break;
    case skY:
      d = {ColorRefOf(0, 0, 255), lsDash};
      break;
    case skB:
      d = {ColorRefOf(255, 0, 0), lsSolid};
      break;
    case skX:
    case skSetValue:
      d = {ColorRefOf(0, 0, 255), lsSolid};
      break;
    case skNone:
      break;
  }
  TChartSeries series;
  // SetColor derives the shade as well, so the two colours stay in step.
  series.SetColor(d.Color);
  series.Style = d.Style;
  return series;
}

// Kinds without an analogue value, skNone with its index of -1 among them, get 0 before any array
// is touched.
int SeriesValue(const TSampleRecord& sample, const TSlotInfo& info) {
  const int i = info.Index;
  switch (info.Kind) {
    case skP:
      return sample.P[i];
    case skY:
      return sample.Y[i];
    case skB:
      return sample.B[i];
    case skX:
      return sample.X[i];
    case skSetValue:
      return sample.SV[i];
    default:
      return 0;
  }
}

QString SeriesCaption(const TKVRDevice& device, const TSlotInfo& info) {
  if (info.Kind == skSetValue) {
    const QString& name = device.Params[info.Index].Name;
    return name.isEmpty() ? QString(kSetValueNames[info.Index]) : name;
  }
  // This must come before the register lookup, because the register of skNone is -1.
  if (info.Kind == skNone) return QString();
  const TRegBase* reg = device.Regs[info.Register].get();
  return reg ? reg->ShortCaption() : QString();
}

QString SeriesUnit(const TKVRDevice& device, const TSlotInfo& info) {
  if (info.Kind == skSetValue) return device.Params[info.Index].Unit;
  const TRegInfo* reg = device.RegInfo(info.Register);
  return reg ? reg->Unit : QString();
}

}  // namespace scopera
