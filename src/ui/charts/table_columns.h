#pragma once

#include <QColor>
#include <QString>
#include <vector>

namespace scopera {

class TKVRDevice;
struct TSampleRecord;

// One data column of the samples table: which value it shows and where it stands now.
struct TProperty {
  QString Caption;  // "B1 - Nawiew [°C]", without the leading blank of the header
  int Code = 0;     // B i, X 256 + i, P 32768 + i, Y 33024 + i
  int Column = 0;   // grid column showing it (1-based; column 0 is the time)
};

enum : int { kCodeX = 256, kCodeP = 32768, kCodeY = 33024 };

// The columns of a device in their order of creation: B, X, P, Y.
std::vector<TProperty> BuildColumns(const TKVRDevice& device);

// The text of a column's value in a sample: B beyond its range as "WYSOKI" or "NISKI", every
// other value with one decimal.
QString ValueText(int code, const TSampleRecord& sample);

// The operator moved the column at grid position `from` to `to`: the Column fields follow, so
// each header keeps its own values.
void MoveColumn(std::vector<TProperty>& columns, int from, int to);

// Colours of the table's cells.
QColor CellBackground(bool fixed, bool selected);
// Olive for a text that is no number (words, empty cells), black for a number >= 0, navy for a
// negative one.
QColor CellTextColor(const QString& text);

}  // namespace scopera
