/*
 * Turns typed text into tenths, tenths back into edit text, and words the refusal of a value
 * outside its register's range. Parsing and the range test are separate, so a number too large for
 * a register can still be refused with the allowed range.
 */
#include "value_input.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "devices/device.h"
#include "devices/name_tables.h"
#include "platform/number_text.h"

namespace scopera {

// "21,5 °C" becomes "21.5" and gives 215; "21,25" gives 212. A second separator or a misplaced
// sign stays in and makes the conversion fail.
std::optional<double> TypedTenthsAnySize(const QString& text) {
  QString number;
  for (const QChar c : text) {
    if ((c >= '0' && c <= '9') || c == '+' || c == '-')
      number += c;
    else if (c == '.' || c == ',')
      number += '.';
  }
  bool ok = false;
  const double value = QLocale::c().toDouble(number, &ok);
  if (!ok || !std::isfinite(value * 10)) return std::nullopt;
  // The default rounding mode rounds halves to even.
  return std::nearbyint(value * 10);
}

std::optional<int16_t> TypedTenths(const QString& text) {
  const std::optional<double> tenths = TypedTenthsAnySize(text);
  // Compared as doubles, because casting one outside the int16_t range is undefined.
  if (!tenths || *tenths < std::numeric_limits<int16_t>::min() ||
      *tenths > std::numeric_limits<int16_t>::max())
    return std::nullopt;
  return int16_t(*tenths);
}

QString EditTenthsText(int tenths) {
  // Taken apart from the digits, since -5 / 10 is 0 and "-0,5" would lose its minus.
  const QString sign = tenths < 0 ? "-" : "";
  const int magnitude = std::abs(tenths);
  QString text = sign + QString::number(magnitude / 10);
  if (magnitude % 10 != 0) text += QLocale().decimalPoint() + QString::number(magnitude % 10);
  return text;
}

bool InSetValueRange(const TParamReg& param, double value) {
  return value >= param.Min && value <= param.Max;
}

QString AllowedRangeText(int index, const TParamReg& param) {
  QString low, high;
  if (index == kGEAR || index == kMODE) {
    low = index == kGEAR ? GearName(param.Min) : ModeName(param.Min);
    high = index == kGEAR ? GearName(param.Max) : ModeName(param.Max);
  } else {
    const QString unit = param.Unit.isEmpty() ? QString() : " " + param.Unit;
    low = TenthsText(param.Min);
    high = TenthsText(param.Max) + unit;
  }
  return QString::fromUtf8("Dozwolony zakres: %1 … %2").arg(low, high);
}

// The register's own name goes first, then the built-in one; index 5 without a name gives "SV6".
QString SetValueName(int index, const TParamReg& param) {
  if (!param.Name.isEmpty()) return param.Name;
  static const char* const kNames[] = {"SV1", "HUM", "SV2", "GEAR", "MODE"};
  return index >= 0 && index < 5 ? kNames[index] : "SV" + QString::number(index + 1);
}

QString OutOfRangeText(int index, const TParamReg& param) {
  // The two-argument arg fills both places in one pass, so a "%2" inside a name stays as it is.
  return QString::fromUtf8("Wartość %1 jest poza zakresem i nie została wysłana.\r\n%2")
      .arg(SetValueName(index, param), AllowedRangeText(index, param));
}

}  // namespace scopera
