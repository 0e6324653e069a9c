/*
 * Writes a date-time as fixed-width text and reads it back by character position, so the
 * separators between the fields are not checked.
 */
#include "time_stamp.h"

#include <QDate>
#include <QTime>

namespace scopera {

QString TimeStampText(TDateTime value) {
  const QDateTime t = FromTDateTime(value);
  return QString::asprintf("%04d/%02d/%02d %02d:%02d:%02d.%03d", t.date().year(), t.date().month(),
                           t.date().day(), t.time().hour(), t.time().minute(), t.time().second(),
                           t.time().msec());
}

bool ParseTimeStamp(const QString& text, TDateTime* value) {
  bool ok = false;
  const int year = text.mid(0, 4).toInt(&ok);
  if (!ok) {
    *value = 0;
    return true;
  }
  // Month, day, hours, minutes, seconds, milliseconds at their fixed places.
  const int starts[] = {5, 8, 11, 14, 17, 20};
  const int lengths[] = {2, 2, 2, 2, 2, 3};
  int fields[6] = {};
  for (int i = 0; i < 6; ++i) {
    fields[i] = text.mid(starts[i], lengths[i]).toInt(&ok);
    if (!ok) {
      // "2017/01/03 14" thus reads as 14:00:00.000, while "2017" alone leaves month 0 and is
      // refused below.
      std::fill(fields + i, fields + 6, 0);
      break;
    }
  }
  const QDate date(year, fields[0], fields[1]);
  const QTime time(fields[2], fields[3], fields[4], fields[5]);
  // On this return *value keeps what the caller had in it.
  if (!date.isValid() || !time.isValid()) return false;
  *value = ToTDateTime(QDateTime(date, time, Qt::LocalTime));
  return true;
}

}  // namespace scopera
