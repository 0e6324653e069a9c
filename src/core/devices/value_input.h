#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace scopera {

struct TParamReg;

// A value in tenths as the operator types it: digits, a sign and one decimal separator, where
// either "." or "," stands for the locale's separator; other characters are left out. The
// number times ten, rounded to the nearest integer (halves to even). Nothing when the text
// holds no number or the value does not fit a register.
std::optional<int16_t> TypedTenths(const QString& text);
// The same, however large the number is: a value too large for a register is still a value the
// operator typed, to be refused as such. Nothing only when the text holds no number.
std::optional<double> TypedTenthsAnySize(const QString& text);

// A value in tenths as an edit box shows it while it is typed in: the shortest decimal in the
// locale's notation, no unit (215 -> "21,5", 200 -> "20").
QString EditTenthsText(int tenths);

// Whether a set value (as the station keeps it) lies within its register's Min ... Max. What is
// outside is never sent to a controller.
bool InSetValueRange(const TParamReg& param, double value);
// "Dozwolony zakres: -35,0 … 120,0 °C"; GEAR and MODE by their names.
QString AllowedRangeText(int index, const TParamReg& param);
// The set value's name in messages: "SV1", "HUM" ...
QString SetValueName(int index, const TParamReg& param);
// What the operator is told of a typed value outside the range: that it was not sent, and the
// range ("Wartość SV1 jest poza zakresem i nie została wysłana." and AllowedRangeText).
QString OutOfRangeText(int index, const TParamReg& param);

}  // namespace scopera
