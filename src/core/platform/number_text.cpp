#include "number_text.h"

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace scopera {

namespace {
QString WithLocaleSeparator(QString text) {
  const QString separator = QLocale().decimalPoint();
  if (separator != ".") text.replace('.', separator);
  return text;
}
}  // namespace

QString FixedText(double value, int decimals) {
  return WithLocaleSeparator(QString::number(value, 'f', decimals));
}

QString TenthsText(int tenths) { return FixedText(tenths / 10.0, 1); }

// The general format of the settings files: 15 significant digits, fixed notation for
// decimal exponents -3 ... 15 (0.0001 stays fixed, 1E-5 does not), otherwise a mantissa with
// an exponent without leading zeros ("1.15740740740741E-5").
QString FloatSettingText(double value) {
  if (!std::isfinite(value)) return QString::number(value);
  if (value == 0) return "0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.14e", value);  // d.ddddddddddddddde±XX
  QString mantissa = QString::fromLatin1(buffer);
  const int ePos = mantissa.indexOf('e');
  const int exponent = mantissa.mid(ePos + 1).toInt();
  mantissa.truncate(ePos);
  const bool negative = mantissa.startsWith('-');
  if (negative) mantissa.remove(0, 1);
  QString digits = mantissa.remove('.');
  while (digits.size() > 1 && digits.endsWith('0')) digits.chop(1);

  const int pointPos = exponent + 1;  // digits left of the decimal point
  QString text;
  if (pointPos > 15 || pointPos < -3) {
    text = digits.left(1);
    if (digits.size() > 1) text += '.' + digits.mid(1);
    text += 'E' + QString::number(exponent);
  } else if (pointPos <= 0) {
    text = "0." + QString(-pointPos, '0') + digits;
  } else if (pointPos >= digits.size()) {
    text = digits + QString(pointPos - digits.size(), '0');
  } else {
    text = digits.left(pointPos) + '.' + digits.mid(pointPos);
  }
  if (negative) text.prepend('-');
  return WithLocaleSeparator(text);
}

bool ParseFloatSetting(const QString& text, double* value) {
  QString normal = text.trimmed();
  normal.replace(',', '.');
  bool ok = false;
  const double parsed = QLocale::c().toDouble(normal, &ok);
  // "nan" and "inf" are no setting: a damaged file reads as its default.
  ok = ok && std::isfinite(parsed);
  if (ok) *value = parsed;
  return ok;
}

}  // namespace scopera
