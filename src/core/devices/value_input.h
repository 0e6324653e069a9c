#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace scopera {

// A value in tenths as the operator types it: digits, a sign and one decimal separator, where
// either "." or "," stands for the locale's separator; other characters are left out. The
// number times ten, rounded to the nearest integer (halves to even). Nothing when the text
// holds no number or the value does not fit a register.
std::optional<int16_t> TypedTenths(const QString& text);

// A value in tenths as an edit box shows it while it is typed in: the shortest decimal in the
// locale's notation, no unit (215 -> "21,5", 200 -> "20").
QString EditTenthsText(int tenths);

}  // namespace scopera
