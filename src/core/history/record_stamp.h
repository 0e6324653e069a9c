#pragma once

#include <QDateTime>
#include <QLocale>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/date_time.h"

namespace scopera {

// A local date and time packed into one number as the digits YYYYMMDDhhmmsszzz, so that records
// of every file compare without a conversion through time zones: a view over a million records
// reads each time once. 0 stands for a record that gives no time.
using TStamp = int64_t;

TStamp MakeStamp(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                 int msec = 0);
TStamp StampOf(const QDateTime& local);
TStamp StampOf(TDateTime value);  // 0 for a value no date can have (a damaged record)
QDateTime DateTimeOf(TStamp stamp);
// Milliseconds since 1 January of year 1 (no time zone: the stamps are local times).
int64_t StampMs(TStamp stamp);

// "2017/01/03 14:10:16.007" at the start of the text, as the event history and the journal write
// it; 0 when it is not there.
TStamp ReadTimeStampText(const char* text, int size);

// Reads the date and time the alarm log writes in the locale's short date and long time form:
// the day, month and year in the order the locale's short date puts them (a year of four digits
// first reads as year, month, day whatever the locale; a month may be a name, "15 Dec 2026"), a
// two-digit year in this century, and the time after them, if any (the log leaves it out at
// midnight), with AM/PM where it stands.
class TLocaleStampReader {
 public:
  explicit TLocaleStampReader(const QLocale& locale = QLocale());
  TStamp Read(const char* text, int size) const;

 private:
  int MonthOf(const char* word, int size) const;  // 0 for no month's name

  int yearAt_ = 2, monthAt_ = 1, dayAt_ = 0;  // places of the date's three parts
  std::vector<std::pair<QByteArray, int>> months_;  // names in code page 1250, lower case
};

}  // namespace scopera
