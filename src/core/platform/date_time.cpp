/*
 * Converts between Qt date-times and a day count held in a double, and builds the texts shown for
 * them. The count follows the local wall clock, so the whole part picks the date and the fraction
 * the time of day. The text functions build on LongTimeFormat, so every long time here drops the
 * zone.
 */
#include "date_time.h"

#include <ctime>

#include <cmath>

namespace scopera {

namespace {
// 1899-12-30 is day 0; 1970-01-01 is day 25569.
constexpr double kUnixEpochDay = 25569.0;
const qint64 kDay0Julian = QDate(1899, 12, 30).toJulianDay();
}  // namespace

TDateTime Now() {
  // localtime_r is a good deal cheaper than QDateTime's local-time conversion, and Now() runs
  // for every complete poll pass.
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // Adding the zone's offset turns UTC seconds into local ones: noon local time on 1970-01-01
  // gives 25569.5.
  const double seconds = double(ts.tv_sec + local.tm_gmtoff) + ts.tv_nsec / 1e9;
  return kUnixEpochDay + seconds / 86400.0;
}

TDateTime ToTDateTime(const QDateTime& value) {
  const QDateTime local = value.toLocalTime();
  return double(local.date().toJulianDay() - kDay0Julian) +
         local.time().msecsSinceStartOfDay() / kMsPerDay;
}

QDateTime FromTDateTime(TDateTime value) {
  // Rounding down, not toward zero, keeps the fraction positive before day 0: -0.25 becomes day -1
  // plus 0.75, 1899-12-29 18:00.
  const double days = std::floor(value);
  qint64 ms = std::llround((value - days) * kMsPerDay);
  QDate date = QDate::fromJulianDay(kDay0Julian + qint64(days));
  // Rounding can reach 86400000 ms, which is no valid QTime, so it becomes midnight of the next
  // day.
  if (ms >= qint64(kMsPerDay)) {
    date = date.addDays(1);
    ms -= qint64(kMsPerDay);
  }
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::LocalTime);
}

TDateTime SecondsToSpan(double seconds) { return seconds / 86400.0; }

}  // namespace scopera

#include <QLocale>

namespace scopera {

QString LongTimeFormat(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::LongFormat);
  format.remove('t');
  return format.trimmed();
}

QString LongTimeText(const QTime& time) { return time.toString(LongTimeFormat(QLocale())); }

QString DateTimeText(const QDateTime& value) {
  return QLocale().toString(value.date(), QLocale::ShortFormat) + ' ' + LongTimeText(value.time());
}

QString DefaultDateTimeText(const QDateTime& value) {
  if (value.time().msecsSinceStartOfDay() == 0)
    return QLocale().toString(value.date(), QLocale::ShortFormat);
  return DateTimeText(value);
}

}  // namespace scopera
