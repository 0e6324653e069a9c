/*
 * Turns a device's register counts into table columns whose codes later pick the value out of a
 * sample, keeps their grid positions in step with moved headers, and chooses cell colours.
 */
#include "table_columns.h"

#include <QLocale>

#include "devices/device.h"
#include "devices/name_tables.h"
#include "platform/number_text.h"

namespace scopera {

std::vector<TProperty> BuildColumns(const TKVRDevice& device) {
  std::vector<TProperty> columns;
  auto add = [&](int slot, int count, int code) {
    for (int i = 0; i < count; ++i) {
      const TRegInfo* reg = device.RegInfo(slot + i);
      TProperty p;
      // A register without info still gets its column, with an empty caption, so codes and
      // positions stay consecutive.
      p.Caption = reg ? reg->ShortCaption() + " [" + reg->Unit + "]" : QString();
      p.Code = code + i;
      p.Column = int(columns.size()) + 1;
      columns.push_back(p);
    }
  };
  add(kSlotB, device.InB, 0);
  add(kSlotX, device.InX, kCodeX);
  add(kSlotP, device.OutP, kCodeP);
  add(kSlotY, device.OutY, kCodeY);
  return columns;
}

QString ValueText(int code, const TSampleRecord& sample) {
  // Tested from the highest base down, since a Y code also passes the P and X tests; 33026 gives
  // Y[2].
  if (code >= kCodeY) return TenthsText(sample.Y[(code - kCodeY) % kMaxAnalogRegs]);
  if (code >= kCodeP) return TenthsText(sample.P[(code - kCodeP) % kMaxAnalogRegs]);
  if (code >= kCodeX) return TenthsText(sample.X[(code - kCodeX) % kMaxAnalogRegs]);
  return BValueText(sample.B[code % kMaxAnalogRegs]);
}

void MoveColumn(std::vector<TProperty>& columns, int from, int to) {
  if (from == to) return;
  for (TProperty& p : columns) {
    // Each entry changes at most once: moving 2 to 4 turns 2 into 4, 3 into 2 and 4 into 3.
    if (p.Column == from)
      p.Column = to;
    else if (from < to && p.Column > from && p.Column <= to)
      --p.Column;
    else if (from > to && p.Column >= to && p.Column < from)
      ++p.Column;
  }
}

QColor CellBackground(bool fixed, bool selected) {
  if (fixed) return selected ? QColor(160, 160, 160) : QColor(192, 192, 192);
  return selected ? QColor(224, 224, 224) : Qt::white;
}

QColor CellTextColor(const QString& text) {
  bool number = false;
  const double value = QLocale().toDouble(text.trimmed(), &number);
  if (!number) return QColor(128, 128, 0);
  // Negative zero is not below 0, so it stays black.
  return value < 0 ? QColor(0, 0, 128) : Qt::black;
}

}  // namespace scopera
