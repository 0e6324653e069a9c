#pragma once

#include <QRgb>
#include <QString>
#include <array>
#include <cstdint>

class QTreeWidgetItem;

namespace scopera {

class TKVRDevice;
struct TSampleRecord;

// Colours as the settings files and the series keep them: 0x00BBGGRR, red in the low byte.
using TColorRef = uint32_t;

inline QRgb RgbOf(TColorRef color) {
  return qRgb(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}
inline TColorRef ColorRefOf(int red, int green, int blue) {
  return TColorRef(red & 0xFF) | TColorRef(green & 0xFF) << 8 | TColorRef(blue & 0xFF) << 16;
}
// Each component divided by three: the dark edge of a trace, the fill of a band.
inline TColorRef ShadeOf(TColorRef color) {
  return ColorRefOf(int(color & 0xFF) / 3, int((color >> 8) & 0xFF) / 3,
                    int((color >> 16) & 0xFF) / 3);
}

// Pen styles of a series, in the order of the "Styl" menu.
enum TLineStyle : uint8_t { lsSolid = 0, lsDash = 1, lsDot = 2, lsDashDot = 3, lsDashDotDot = 4 };
// How P and Y series are drawn; the others are always lines.
enum TSeriesKind : uint8_t { kdLines = 0, kdAreas = 1 };

// What a slot of the chart shows. Slots follow a fixed table: 0..15 digital outputs (the Q
// relays, then the D triacs), 16..31 P, 32..47 Y, 48..63 E, 64..79 B, 80..95 X, 96..99 the first
// four set values, 100..103 unused.
enum TSlotKind : uint8_t { skNone, skQ, skD, skP, skY, skE, skB, skX, skSetValue };

constexpr int kSeriesSlots = 104;
constexpr int kSeriesOutputs = 0;
constexpr int kSeriesP = 16;
constexpr int kSeriesY = 32;
constexpr int kSeriesInputs = 48;
constexpr int kSeriesB = 64;
constexpr int kSeriesX = 80;
constexpr int kSeriesSetValues = 96;
constexpr int kChartSetValues = 4;  // SV1, HUM, SV2, GEAR

struct TSlotInfo {
  TSlotKind Kind = skNone;
  int Index = -1;     // within the kind: P3 has index 2; Q and D count their bits from 0
  int Register = -1;  // slot of the device's register descriptors, or the set value's index
};

// The register a chart slot stands for on this device; skNone beyond the device's counts.
TSlotInfo SlotInfo(const TKVRDevice& device, int slot);

// One series of the chart.
struct TChartSeries {
  QTreeWidgetItem* Node = nullptr;  // empty for a slot without a register
  QString Section;                  // its section in monitoring.cfg: the register's name
  TColorRef Color = 0;
  TColorRef ShadeColor = 0;
  uint8_t Visible = 0;
  uint8_t Style = lsSolid;
  uint8_t Kind = kdLines;

  void SetColor(TColorRef color) {
    Color = color & 0xFFFFFF;
    ShadeColor = ShadeOf(Color);
  }
};

using TSeriesArray = std::array<TChartSeries, kSeriesSlots>;

// The colour and style a series of this kind starts with; every series starts hidden, as lines.
TChartSeries DefaultSeries(TSlotKind kind);

// The value of an analogue slot (P, Y, B, X or a set value) in a sample, in tenths.
int SeriesValue(const TSampleRecord& sample, const TSlotInfo& info);

// What the operator calls the register: "B1 - Nawiew"; for set values the name alone.
QString SeriesCaption(const TKVRDevice& device, const TSlotInfo& info);
QString SeriesUnit(const TKVRDevice& device, const TSlotInfo& info);

}  // namespace scopera
