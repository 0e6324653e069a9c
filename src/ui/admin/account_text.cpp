/*
 * Translates stored account fields into what the dialogs show and back: rights words into level
 * names and lock state, B64 time stamps into dates, and today's date into the limits for an
 * expiry.
 */
#include "account_text.h"

#include "platform/b64.h"
#include "platform/date_time.h"
#include "platform/time_stamp.h"
#include "users/user_store.h"

namespace scopera {

QStringList LevelNames() {
  return {"Podstawowe", QString::fromUtf8("Średnie"), "Wysokie"};
}

QString LevelName(int32_t rights) {
  // value() accepts an index off the list, so levels 3 to 15 give an empty string.
  return LevelNames().value(rights & 15);
}

bool RightsMatch(const TUserRecord& record) {
  return (record.RightsCheck ^ kRightsMask) == record.Rights;
}

int32_t UnlockedRights(const TUserRecord& record) {
  return RightsMatch(record) ? record.Rights : ~record.Rights;
}

QDateTime RecordTime(const QString& b64) {
  TDateTime value = 0;
  // A zero stamp counts as no date, just like an unreadable one.
  if (!ParseTimeStamp(FromB64(b64), &value) || value == 0) return QDateTime();
  return FromTDateTime(value);
}

QString RecordTimeText(const QString& b64) {
  const QDateTime value = RecordTime(b64);
  return value.isValid() ? DefaultDateTimeText(value) : QString();
}

QString RecordTimeField(const QDateTime& value) {
  return B64(TimeStampText(ToTDateTime(value)));
}

QDate EarliestExpiry(const QDateTime& current) {
  const QDate today = QDate::currentDate();
  // An expiry already past stays selectable: on 10 May, a current date of 3 May makes 3 May the
  // limit.
  return current.isValid() && current.date() < today ? current.date() : today;
}

QDate LatestExpiry() {
  return QDate::currentDate().addYears(10);
}

}  // namespace scopera
