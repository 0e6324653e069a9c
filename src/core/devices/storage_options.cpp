#include "storage_options.h"

#include "devices/sample_record.h"
#include "platform/number_text.h"

namespace scopera {

namespace {
constexpr qint64 kMegabyte = 1048576;
constexpr qint64 kRecordSize = sizeof(TSampleRecord);
constexpr double kHoursPerMonth = 732;
constexpr double kHoursPerDay = 24;
}  // namespace

int RecordsForMegabytes(int megabytes) {
  return int(qint64(megabytes) * kMegabyte / kRecordSize);
}

int MegabytesForRecords(qint64 records) {
  return int((records * kRecordSize + kMegabyte / 2) / kMegabyte);
}

QString StorageEstimateText(int megabytes, int seconds) {
  // The size times the period is taken as a whole number first, then divided in floating point,
  // in the order the estimate has always been computed.
  const double hours = double(qint64(megabytes) * seconds) / kRecordSize * kMegabyte / 3600;
  if (hours >= kHoursPerMonth)
    return FixedText(hours / kHoursPerMonth) + QString::fromUtf8(" miesięcy");
  if (hours >= kHoursPerDay) return FixedText(hours / kHoursPerDay) + " dni";
  return FixedText(hours) + " godzin";
}

}  // namespace scopera
