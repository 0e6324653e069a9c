/*
 * Turns the fixed-size binary records of the alarm history into facts and into rows of text. Both
 * ways start with a copy of the bytes into a TAlarmHistoryRecord, and neither changes the format's
 * state. In a row a reset outranks an alarm code, and a code outranks the answering state. Row
 * looks its user up in the names set beforehand.
 */
#include "history/alarm_history_format.h"

#include <cstring>

#include "alarms/alarm_log.h"
#include "platform/number_text.h"

namespace scopera {

namespace {
TAlarmHistoryRecord Record(const char* data, int size) {
  TAlarmHistoryRecord record;
  std::memcpy(&record, data, size_t(std::min<int>(size, sizeof record)));
  return record;
}

// Pads to at least four digits, and only the number is upper-cased: code 0x1f gives "Kod
// alarmu001F".
QString Code(const char* label, uint32_t code) {
  return label + QString::number(code, 16).toUpper().rightJustified(4, '0');
}
}  // namespace

void TAlarmHistoryFormat::Facts(const char* data, int size, TRecordFacts* facts) const {
  if (size < int(sizeof(TAlarmHistoryRecord))) return;
  const TAlarmHistoryRecord record = Record(data, size);
  facts->Stamp = StampOf(record.Time);
  facts->Device = record.Address;
  facts->Foldable = !record.Reset && facts->Stamp != 0;
  facts->Unanswered = !record.Reset && !record.Connected;
  // Code and answering state share one number, so a change in either gives another state: code 5
  // is 11 when connected, 10 when not. The cast to 64 bits keeps the code's top bit through the
  // shift.
  facts->State = (uint64_t(record.Code) << 1) | (record.Connected ? 1 : 0);
}

QStringList TAlarmHistoryFormat::Columns() const {
  return {"Data", "Zdarzenie", "Adres", "Model", "Wersja", "Uzytkownik"};
}

TRecordRow TAlarmHistoryFormat::Row(const QByteArray& bytes) const {
  const TAlarmHistoryRecord record = Record(bytes.constData(), bytes.size());
  TRecordRow row;
  QString event;
  if (record.Reset) {
    event = Code("Kod resetu", record.Code);
    row.Icon = 3;
  } else if (record.Code != 0) {
    event = Code("Kod alarmu", record.Code);
    row.Icon = 1;
  } else {
    event = record.Connected ? QStringLiteral("Ok") : QStringLiteral("Niepodłączony");
  }
  const bool known = record.UserIndex >= 0 && record.UserIndex < userNames_.size();
  // A picture chosen above for a reset or an alarm stays; the user decides only when there is
  // neither.
  if (row.Icon < 0) row.Icon = known ? 0 : 5;
  // A damaged record may hold any double; only days from year 1 to 9999 are a date.
  const TStamp stamp = StampOf(record.Time);
  row.Damaged = stamp == 0;
  row.Cells = QStringList{
      stamp ? DefaultDateTimeText(FromTDateTime(record.Time)) : QString(),
      event,
      QString::number(record.Address),
      (record.Model > 99 ? "TQ" : "KVR") + QString::number(record.Model),
      FloatSettingText(record.Version / 10.0),  // the shortest general form: 31 is "3,1"
      known ? userNames_.at(record.UserIndex) : QStringLiteral("Gość"),
  };
  return row;
}

QString TAlarmHistoryFormat::DeviceText(int32_t device, const QByteArray&) const {
  return QStringLiteral("adres %1").arg(device);
}

}  // namespace scopera
