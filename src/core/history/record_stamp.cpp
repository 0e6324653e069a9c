#include "history/record_stamp.h"

#include <cmath>

namespace scopera {

namespace {
bool Digit(char c) {
  return c >= '0' && c <= '9';
}

// Days from 1970-01-01 to a civil date and back (the proleptic Gregorian calendar).
void CivilFromDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *day = int(doy - (153 * mp + 2) / 5 + 1);
  *month = int(mp < 10 ? mp + 3 : mp - 9);
  *year = int(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

bool ValidStamp(int year, int month, int day, int hour, int minute, int second) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
         hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}
}  // namespace

TStamp MakeStamp(int year, int month, int day, int hour, int minute, int second, int msec) {
  return ((((int64_t(year) * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100000 +
         second * 1000 + msec;
}

TStamp StampOf(const QDateTime& local) {
  const QDate d = local.date();
  const QTime t = local.time();
  return MakeStamp(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

TStamp StampOf(TDateTime value) {
  // Day 0 is 1899-12-30; only years 1 to 9999 are dates.
  if (!std::isfinite(value) || value < -693593 || value >= 2958466) return 0;
  double days = std::floor(value);
  int64_t ms = std::llround((value - days) * kMsPerDay);
  if (ms >= int64_t(kMsPerDay)) {
    days += 1;
    ms -= int64_t(kMsPerDay);
  }
  int year, month, day;
  CivilFromDays(int64_t(days) - 25569, &year, &month, &day);
  if (year < 1 || year > 9999) return 0;
  return MakeStamp(year, month, day, int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60),
                   int(ms % 1000));
}

QDateTime DateTimeOf(TStamp stamp) {
  const int msec = int(stamp % 1000);
  stamp /= 1000;
  const int second = int(stamp % 100);
  stamp /= 100;
  const int minute = int(stamp % 100);
  stamp /= 100;
  const int hour = int(stamp % 100);
  stamp /= 100;
  const int day = int(stamp % 100);
  stamp /= 100;
  const int month = int(stamp % 100);
  const int year = int(stamp / 100);
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::LocalTime);
}

TStamp ReadTimeStampText(const char* text, int size) {
  // YYYY/MM/DD hh:mm:ss.zzz
  static const char kShape[] = "dddd/dd/dd dd:dd:dd.ddd";
  constexpr int kLength = sizeof kShape - 1;
  if (size < kLength) return 0;
  for (int i = 0; i < kLength; ++i) {
    if (kShape[i] == 'd' ? !Digit(text[i]) : text[i] != kShape[i]) return 0;
  }
  auto number = [text](int at, int digits) {
    int value = 0;
    for (int i = 0; i < digits; ++i) value = value * 10 + (text[at + i] - '0');
    return value;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  if (!ValidStamp(year, month, day, hour, minute, second)) return 0;
  return MakeStamp(year, month, day, hour, minute, second, number(20, 3));
}

TLocaleStampReader::TLocaleStampReader(const QLocale& locale) {
  const QString format = locale.dateFormat(QLocale::ShortFormat);
  const int y = format.indexOf('y'), m = format.indexOf('M'), d = format.indexOf('d');
  if (y < 0 || m < 0 || d < 0) return;  // day, month, year
  // The order of the three letters is the order of the three numbers.
  yearAt_ = (y > m) + (y > d);
  monthAt_ = (m > y) + (m > d);
  dayAt_ = (d > y) + (d > m);
}

TStamp TLocaleStampReader::Read(const char* text, int size) const {
  // The numbers of the first line: three of the date, then up to three of the time.
  int numbers[6] = {};
  int digits[6] = {};
  int count = 0;
  int i = 0;
  int timeEnd = 0;
  while (i < size && count < 6 && text[i] != '\r' && text[i] != '\n') {
    if (!Digit(text[i])) {
      // The date and time are written first: a letter before the time ends them.
      if (count >= 3 && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z')))
        break;
      ++i;
      continue;
    }
    int value = 0, n = 0;
    while (i < size && Digit(text[i])) {
      if (n < 6) value = value * 10 + (text[i] - '0');
      ++n;
      ++i;
    }
    numbers[count] = value;
    digits[count] = n;
    ++count;
    timeEnd = i;
  }
  if (count < 3) return 0;
  int year = 0, month = 0, day = 0;
  if (digits[0] == 4) {  // 2024-03-05
    year = numbers[0];
    month = numbers[1];
    day = numbers[2];
  } else {
    // The locale's order first; a log written under another locale may still read as day,
    // month, year or month, day, year.
    const int orders[3][3] = {{yearAt_, monthAt_, dayAt_}, {2, 1, 0}, {2, 0, 1}};
    for (const auto& order : orders) {
      year = numbers[order[0]];
      month = numbers[order[1]];
      day = numbers[order[2]];
      if (digits[order[0]] <= 2) year += 2000;
      if (month >= 1 && month <= 12 && day >= 1 && day <= 31) break;
    }
  }
  int hour = count > 3 ? numbers[3] : 0;
  const int minute = count > 4 ? numbers[4] : 0;
  const int second = count > 5 ? numbers[5] : 0;
  // "2:05:09 PM": the letters after the time.
  int at = timeEnd;
  while (at < size && text[at] == ' ') ++at;
  if (count > 3 && at + 1 < size && (text[at + 1] == 'M' || text[at + 1] == 'm')) {
    const char half = text[at];
    if ((half == 'P' || half == 'p') && hour < 12) hour += 12;
    if ((half == 'A' || half == 'a') && hour == 12) hour = 0;
  }
  if (!ValidStamp(year, month, day, hour, minute, second)) return 0;
  return MakeStamp(year, month, day, hour, minute, second);
}

}  // namespace scopera
