#include "value_input.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace scopera {

std::optional<int16_t> TypedTenths(const QString& text) {
  QString number;
  for (const QChar c : text) {
    if ((c >= '0' && c <= '9') || c == '+' || c == '-')
      number += c;
    else if (c == '.' || c == ',')
      number += '.';
  }
  bool ok = false;
  const double value = QLocale::c().toDouble(number, &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  // The default rounding mode rounds halves to even.
  const double tenths = std::nearbyint(value * 10);
  if (tenths < std::numeric_limits<int16_t>::min() || tenths > std::numeric_limits<int16_t>::max())
    return std::nullopt;
  return int16_t(tenths);
}

QString EditTenthsText(int tenths) {
  const QString sign = tenths < 0 ? "-" : "";
  const int magnitude = std::abs(tenths);
  QString text = sign + QString::number(magnitude / 10);
  if (magnitude % 10 != 0) text += QLocale().decimalPoint() + QString::number(magnitude % 10);
  return text;
}

}  // namespace scopera
