// Times of the records: the packed local stamps, and the alarm log's dates in the forms the
// locales write them.

#include "history/record_stamp.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/text_codec.h"
#include "support/test_text.h"

namespace scopera {
namespace {

// Checks the conversions that end in one packed local stamp: from a count of days, from the fixed
// text of the journal, and from an alarm log's first line in a locale's own form. Each test walks
// a table of inputs and expected stamps built with MakeStamp, where 0 is the answer for input that
// gives no valid time. The last test also feeds back what each locale writes itself, so reader and
// locale must agree.
TEST(RecordStamp, FromTheDaysOfTheRecords) {  // #20
  // The limits are the years 1 to 9999: day 2958466 would be 1 January 10000 and day -693594 is
  // the day before 1 January of year 1, so both give 0, as NaN and 1e300 do.
  const struct {
    double days;
    TStamp stamp;
  } cases[] = {
      // 2017-01-03 is day 42738 (hand count from 1899-12-30); 14:10:16.007 is 51016007 ms.
      {42738 + 51016007.0 / 86400000.0, MakeStamp(2017, 1, 3, 14, 10, 16, 7)},
      {0, MakeStamp(1899, 12, 30)},
      {-1.5, MakeStamp(1899, 12, 28, 12)},  // a day and a half before: 28 December, noon
      {60, MakeStamp(1900, 2, 28)},
      {61, MakeStamp(1900, 3, 1)},  // 1900 was no leap year
      {2958465.5, MakeStamp(9999, 12, 31, 12)},
      {2958466, 0},
      {-693594, 0},
      {std::nan(""), 0},
      {1e300, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(StampOf(c.days), c.stamp);
  }
  // Pins the packed layout itself, as the table compares stamps only with MakeStamp: 2017 01 03 14
  // 10 16 007 reads as decimal digits, with milliseconds in the last three.
  EXPECT_EQ(MakeStamp(2017, 1, 3, 14, 10, 16, 7), 20170103141016007);
  EXPECT_EQ(DateTimeOf(MakeStamp(2017, 1, 3, 14, 10, 16, 7)),
            QDateTime(QDate(2017, 1, 3), QTime(14, 10, 16, 7)));
}

TEST(RecordStamp, TimeStampTextOfTheJournalAndTheEventHistory) {  // #20
  const struct {
    const char* text;
    TStamp stamp;
  } cases[] = {
      {"2017/01/03 14:10:16.007", MakeStamp(2017, 1, 3, 14, 10, 16, 7)},
      {"2017/01/03 14:10:16.007\tJan", MakeStamp(2017, 1, 3, 14, 10, 16, 7)},
      {"2017/13/03 14:10:16.007", 0},
      {"2017/01/03 14:10:16", 0},
      {"2017-01-03 14:10:16.007", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The length goes in without the closing zero, and text after the 23 characters of the stamp,
    // such as a TAB and a user, must not spoil it.
    EXPECT_EQ(ReadTimeStampText(c.text, int(strlen(c.text))), c.stamp);
  }
}

// The alarm log's first line, written in the short date and long time form of the locale.
TEST(RecordStamp, AlarmLogDatesOfEveryLocale) {  // #20
  const QLocale polish = testing::Polish();
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale german(QLocale::German, QLocale::Germany);
  const QLocale c = QLocale::c();
  // Day 15 cannot pass for a month and hour 14 differs from 2, so a swapped day or a dropped PM
  // shows.
  const TStamp afternoon = MakeStamp(2026, 12, 15, 14, 5, 9);
  const struct {
    const char* name;
    QLocale locale;
    QString line;
    TStamp stamp;
  } cases[] = {
      {"Polish", polish, "15.12.2026 14:05:09", afternoon},
      {"Polish, reset", polish, "15.12.2026 14:05:09 Ręczne wywołanie procedury resetu",
       afternoon},
      {"Polish, midnight", polish, "15.12.2026", MakeStamp(2026, 12, 15)},
      {"US", us, "12/15/26 2:05:09 PM", afternoon},
      {"US, noon", us, "12/15/26 12:00:00 PM", MakeStamp(2026, 12, 15, 12)},
      {"US, after midnight", us, "12/15/26 12:30:00 AM", MakeStamp(2026, 12, 15, 0, 30)},
      {"German", german, "15.12.26 14:05:09", afternoon},
      {"C", c, "15 Dec 2026 14:05:09", afternoon},
      {"ISO under C", c, "2024-03-05 14:07:09", MakeStamp(2024, 3, 5, 14, 7, 9)},
      {"Polish log read under C", c, "15.12.2026 14:05:09", afternoon},
      {"Polish month name", polish, "15 gru 2026 14:05:09", afternoon},
      {"no date", polish, "\tAdres:\t\t6", 0},
      {"damaged", polish, "45.13.2026 14:05:09", 0},
      {"empty", polish, "", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The reader takes bytes, so the line is first put in code page 1250.
    const QByteArray bytes = ToCp1250(k.line);
    EXPECT_EQ(TLocaleStampReader(k.locale).Read(bytes.constData(), bytes.size()), k.stamp);
  }
  // What the locale itself writes reads back.
  for (const QLocale& locale : {polish, us, german, c}) {
    SCOPED_TRACE(locale.name().toStdString());
    const QDateTime when(QDate(2026, 12, 15), QTime(14, 5, 9));
    const QByteArray line = ToCp1250(locale.toString(when.date(), QLocale::ShortFormat) + ' ' +
                                     locale.toString(when.time(), QLocale::LongFormat));
    EXPECT_EQ(TLocaleStampReader(locale).Read(line.constData(), line.size()), afternoon)
        << line.constData();
  }
}

}  // namespace
}  // namespace scopera
