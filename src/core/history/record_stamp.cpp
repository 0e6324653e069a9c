/*
 * Turns points in time from a QDateTime, a day number or log text into one decimal integer, and
 * turns that integer back into a QDateTime or into milliseconds. The integer holds the date and
 * time fields as groups of digits, so stamps compare in time order, but subtracting two of them
 * does not give a duration. The text readers first collect fields, then check their ranges and
 * only then build the stamp; 0 is their answer for text they cannot read. No time zone is applied:
 * the fields stay the wall-clock values they were given as.
 */
#include "history/record_stamp.h"

#include <cmath>

#include "platform/text_codec.h"

namespace scopera {

namespace {
bool Digit(char c) {
  return c >= '0' && c <= '9';
}

// Days from 1970-01-01 to a civil date and back (the proleptic Gregorian calendar).
void CivilFromDays(int64_t z, int* year, int* month, int* day) {
  // Counts from 0000-03-01 instead of 1970-01-01. With years starting in March the leap day is the
  // last day of its year, so month lengths follow one formula. Day 0 becomes 719468: era 4, year
  // 369 of the era, day 306 of that year, which comes out as 1970-01-01.
  z += 719468;
  // Division truncates towards zero, so a negative z is shifted first to get the floor; an era is
  // 400 years, or 146097 days.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *day = int(doy - (153 * mp + 2) / 5 + 1);
  *month = int(mp < 10 ? mp + 3 : mp - 9);
  *year = int(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

int64_t DaysFromCivil(int64_t y, int m, int d) {
  // January and February count as months 10 and 11 of the year before, matching the March-based
  // years of CivilFromDays.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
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
  // Rounding can reach a full day: a fraction of 0.999999999 gives 86400000 ms, which has to
  // become midnight of the next day, not hour 24.
  if (ms >= int64_t(kMsPerDay)) {
    days += 1;
    ms -= int64_t(kMsPerDay);
  }
  int year, month, day;
  // 25569 is the number of days from 1899-12-30 to 1970-01-01.
  CivilFromDays(int64_t(days) - 25569, &year, &month, &day);
  // The carry above can push the last moment of 9999 into year 10000, past the range check at the
  // top.
  if (year < 1 || year > 9999) return 0;
  return MakeStamp(year, month, day, int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60),
                   int(ms % 1000));
}

// Takes the digit groups off from the right, the reverse of MakeStamp. A stamp of 0 has month and
// day 0 and so gives an invalid QDateTime.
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

// Gives a linear count for measuring gaps, as the record scan does: from 10:59:59 to 11:00:00 the
// stamps differ by 4041000, these results by 1000. The wall-clock fields are counted as if every
// day had 24 hours, so the result is no UTC instant.
int64_t StampMs(TStamp stamp) {
  const int64_t ms = stamp % 100000;  // seconds and milliseconds
  stamp /= 100000;
  const int64_t minute = stamp % 100;
  stamp /= 100;
  const int64_t hour = stamp % 100;
  stamp /= 100;
  const int day = int(stamp % 100);
  stamp /= 100;
  const int month = int(stamp % 100);
  const int64_t year = stamp / 100;
  return ((DaysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60000 + ms;
}

TStamp ReadTimeStampText(const char* text, int size) {
  // YYYY/MM/DD hh:mm:ss.zzz
  static const char kShape[] = "dddd/dd/dd dd:dd:dd.ddd";
  constexpr int kLength = sizeof kShape - 1;
  if (size < kLength) return 0;
  for (int i = 0; i < kLength; ++i) {
    // A 'd' in the shape stands for any digit, other characters must match exactly. Once this loop
    // has passed, number() can use its fixed offsets unchecked; text after the 23 characters is
    // ignored.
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
  // Each position is the count of the other letters before it: "dd.MM.yyyy" gives day 0, month 1,
  // year 2. If a letter is missing, the members keep their initial values.
  if (y >= 0 && m >= 0 && d >= 0) {
    // The order of the three letters is the order of the three parts.
    yearAt_ = (y > m) + (y > d);
    monthAt_ = (m > y) + (m > d);
    dayAt_ = (d > y) + (d > m);
  }
  // Month names as the locale writes them, and the C locale's, in every form.
  for (const QLocale& names : {locale, QLocale::c()}) {
    for (int month = 1; month <= 12; ++month) {
      for (QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        for (const QString& name : {names.monthName(month, type),
                                    names.standaloneMonthName(month, type)}) {
          // Names are stored as MonthOf compares them: lower case, in CP1250 and without dots,
          // since Read does not count a dot as part of a word.
          QString word = name.toLower();
          word.remove('.');
          if (!word.isEmpty()) months_.push_back({ToCp1250(word), month});
        }
      }
    }
  }
}

int TLocaleStampReader::MonthOf(const char* word, int size) const {
  QByteArray lower(word, size);
  bool ascii = true;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  // The loop above lowers only A to Z. Words with other letters go through Unicode, as the stored
  // names did.
  if (!ascii) lower = ToCp1250(FromCp1250(lower).toLower());
  for (const auto& [name, month] : months_)
    if (name == lower) return month;
  return 0;
}

TStamp TLocaleStampReader::Read(const char* text, int size) const {
  // The first line: three parts of the date (numbers, or a month's name), then up to three
  // numbers of the time.
  int date[3] = {}, dateDigits[3] = {};
  bool named[3] = {};
  int time[3] = {};
  int dateParts = 0, timeParts = 0;
  int i = 0, timeEnd = 0;
  auto letter = [](char c) {
    // Bytes from 0x80 up count as letters, so an accented letter does not split a month's name.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (static_cast<unsigned char>(c) >= 0x80);
  };
  while (i < size && timeParts < 3 && text[i] != '\r' && text[i] != '\n') {
    if (Digit(text[i])) {
      // The value stops growing after six digits, so a long number cannot overflow, while n counts
      // them all and still tells a four-digit year from longer numbers.
      int value = 0, n = 0;
      for (; i < size && Digit(text[i]); ++i, ++n)
        if (n < 6) value = value * 10 + (text[i] - '0');
      if (dateParts < 3) {
        date[dateParts] = value;
        dateDigits[dateParts++] = n;
      } else {
        time[timeParts++] = value;
        timeEnd = i;
      }
    } else if (letter(text[i])) {
      const int start = i;
      while (i < size && letter(text[i])) ++i;
      // A month's name within the date; after the date, words end the date and time.
      const int month = dateParts < 3 ? MonthOf(text + start, i - start) : 0;
      if (month) {
        date[dateParts] = month;
        named[dateParts++] = true;
      } else if (dateParts > 0) {
        // An unknown word before the first date part, such as a weekday, is skipped; a later one
        // ends the scan.
        break;
      }
    } else {
      ++i;
    }
  }
  if (dateParts < 3) return 0;
  int year = 0, month = 0, day = 0;
  int namedAt = -1;
  for (int k = 0; k < 3; ++k)
    if (named[k]) namedAt = k;
  if (dateDigits[0] == 4 && !named[0]) {  // 2024-03-05
    year = date[0];
    month = date[1];
    day = date[2];
  } else if (namedAt >= 0) {
    // "15 Dec 2026": the name is the month; of the two numbers a four-digit one is the year,
    // otherwise the locale says which comes first.
    const int a = namedAt == 0 ? 1 : 0;
    const int b = namedAt == 2 ? 1 : 2;
    // In "15 Dec 2026" b has four digits and is the year. In "15 Dec 26" neither has, and a
    // day-first locale again makes b the year, 26 becoming 2026.
    const bool aIsYear = dateDigits[a] == 4 || (dateDigits[b] != 4 && yearAt_ < dayAt_);
    const int y = aIsYear ? a : b;
    year = date[y] + (dateDigits[y] <= 2 ? 2000 : 0);
    month = date[namedAt];
    day = date[aIsYear ? b : a];
  } else {
    // The locale's order first; a log written under another locale may still read as day,
    // month, year or month, day, year.
    const int orders[3][3] = {{yearAt_, monthAt_, dayAt_}, {2, 1, 0}, {2, 0, 1}};
    // The first order with a possible month and day wins, so 03/04/2026 follows the locale.
    // 12/25/2026 under a day-first locale fails with month 25 until the last order reads it as 25
    // December. If none fits, ValidStamp rejects the last attempt.
    for (const auto& order : orders) {
      year = date[order[0]] + (dateDigits[order[0]] <= 2 ? 2000 : 0);
      month = date[order[1]];
      day = date[order[2]];
      if (month >= 1 && month <= 12 && day >= 1 && day <= 31) break;
    }
  }
  int hour = timeParts > 0 ? time[0] : 0;
  const int minute = timeParts > 1 ? time[1] : 0;
  const int second = timeParts > 2 ? time[2] : 0;
  // "2:05:09 PM": the letters after the time.
  int at = timeEnd;
  while (at < size && text[at] == ' ') ++at;
  // 2 PM becomes 14 and 12 AM becomes 0, while 12 PM and hours already above 12 stay as they are.
  if (timeParts > 0 && at + 1 < size && (text[at + 1] == 'M' || text[at + 1] == 'm')) {
    const char half = text[at];
    if ((half == 'P' || half == 'p') && hour < 12) hour += 12;
    if ((half == 'A' || half == 'a') && hour == 12) hour = 0;
  }
  if (!ValidStamp(year, month, day, hour, minute, second)) return 0;
  return MakeStamp(year, month, day, hour, minute, second);
}

}  // namespace scopera
