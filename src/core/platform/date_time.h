#pragma once

#include <QDateTime>
#include <QString>

class QLocale;

namespace scopera {

// Days since 1899-12-30 00:00 local time, the fraction being the time of day. This is the
// form the sample files, the alarm history and the login log store on disk.
using TDateTime = double;

constexpr double kMsPerDay = 86400000.0;
constexpr TDateTime kOneSecond = 1.0 / 86400.0;

TDateTime Now();
TDateTime ToTDateTime(const QDateTime& local);
QDateTime FromTDateTime(TDateTime value);
TDateTime SecondsToSpan(double seconds);

// The locale's long time ("14:05:09") and short date with long time ("15.12.2026 14:05:09"),
// as the station's logs print them. Qt's long format also names the time zone; logs never did.
QString LongTimeFormat(const QLocale& locale);
QString LongTimeText(const QTime& time);
QString DateTimeText(const QDateTime& value);
// The default form of a date-time in the station's texts (the alarm log, the history lists):
// as DateTimeText, but the time is left out when it is exactly midnight.
QString DefaultDateTimeText(const QDateTime& value);

}  // namespace scopera
