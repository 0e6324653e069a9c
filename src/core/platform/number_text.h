#pragma once

#include <QString>

namespace scopera {

// Format("%1.1f", value) with the system's decimal separator and no digit grouping.
QString FixedText(double value, int decimals = 1);
// A value in tenths of its unit, as the station shows it (215 -> "21.5" or "21,5").
QString TenthsText(int tenths);
// Floating-point settings: written in the locale's notation, read back in either one.
QString FloatSettingText(double value);
bool ParseFloatSetting(const QString& text, double* value);

}  // namespace scopera
