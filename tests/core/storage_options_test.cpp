#include "devices/storage_options.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "support/test_text.h"

namespace scopera {
namespace {

using testing::LocaleGuard;
using testing::Polish;

// A megabyte is 1048576 bytes, a record 152.
TEST(StorageOptions, MegabytesHoldWholeRecords) {
  struct Case {
    int megabytes;
    int records;
  };
  const Case cases[] = {
      {1, 6898},         // 6898.5 records: the half does not fit
      {10, 68985},       // 68985.26
      {1520, 10485760},  // the default file size, exactly
      {2048, 14128181},  // the largest size the options offer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.megabytes);
    EXPECT_EQ(RecordsForMegabytes(c.megabytes), c.records);
  }
}

TEST(StorageOptions, RecordsAreShownInTheNearestMegabytes) {
  struct Case {
    qint64 records;
    int megabytes;
  };
  const Case cases[] = {
      {0, 0},            // an empty file
      {3449, 0},         // 0.49996 MB
      {3450, 1},         // 0.50011 MB
      {6898, 1},         // 0.99992 MB
      {65536, 10},       // 9.5 MB exactly: halves go up
      {196608, 29},      // 28.5 MB exactly
      {10485760, 1520},  // the default file size
      {14128181, 2048},  // 2047.9998 MB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    EXPECT_EQ(MegabytesForRecords(c.records), c.megabytes);
  }
}

// Hours = size x period / 152 x 1048576 / 3600; months from 732 hours, days from 24.
TEST(StorageOptions, EstimateIsInMonthsDaysOrHours) {
  struct Case {
    int megabytes;
    int seconds;
    const char* polish;
  };
  const Case cases[] = {
      {100, 1, "8,0 dni"},               // 191.63 h
      {2048, 3600, "19300,8 miesięcy"},  // 14128181.89 h
      {1, 1, "1,9 godzin"},              // 1.92 h
      {1, 12, "23,0 godzin"},            // 22.995 h, just below a day
      {13, 1, "1,0 dni"},                // 24.91 h
      {1, 381, "30,4 dni"},              // 730.09 h, just below a month
      {382, 1, "1,0 miesięcy"},          // 732.01 h
      {1520, 1, "4,0 miesięcy"},         // 2912.71 h, the default size at the default period
  };
  LocaleGuard locale(Polish());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.polish);
    EXPECT_EQ(StorageEstimateText(c.megabytes, c.seconds), QString::fromUtf8(c.polish));
  }
}

TEST(StorageOptions, EstimateUsesTheLocaleSeparator) {
  LocaleGuard locale(QLocale::c());
  EXPECT_EQ(StorageEstimateText(100, 1), "8.0 dni");
}

}  // namespace
}  // namespace scopera
