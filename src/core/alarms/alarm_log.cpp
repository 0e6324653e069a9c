#include "alarm_log.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

#include "devices/device.h"
#include "integrity/checksums.h"
#include "integrity/event_history.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"
#include "users/session_guard.h"

namespace scopera {

namespace {
const QString kAlarmLogCrc = "AHFCRC";
const QString kHistoryCrc = "SAHFCRC";

bool AppendBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  const bool ok = file.write(bytes) == bytes.size() && file.flush();
  file.close();
  return ok;
}

QString Line(const QString& label, const QString& value) { return '\t' + label + value + "\r\n"; }
}  // namespace

TAlarmLog::TAlarmLog(TSessionGuard* session) : session_(session) {}

QString TAlarmLog::AlarmLogPath() { return ProgramFolder() + "Alarm.log"; }
QString TAlarmLog::AlarmHistoryPath() { return ProgramFolder() + "data.dsh"; }

QString TAlarmLog::UserName() const { return session_ ? session_->CurrentUserName() : QString(); }

bool TAlarmLog::AppendLogBlock(const QString& firstLine, const QString& rest) {
  const QString when = DefaultDateTimeText(FromTDateTime(Clock()));
  return AppendBytes(AlarmLogPath(), ToCp1250(when + firstLine + "\r\n" + rest));
}

bool TAlarmLog::AppendHistory(const TKVRDevice& device, uint32_t code, bool reset) {
  TAlarmHistoryRecord record;
  record.Time = Clock();
  record.UserIndex = session_ ? session_->CurrentUserIndex() : -1;
  record.Address = int16_t(device.Address);
  record.Version = int16_t(device.GetVersion());
  record.Model = int16_t(device.Model);
  record.Code = code;
  record.Reset = reset ? 1 : 0;
  record.Connected = device.Connected ? 1 : 0;

  QFile file(AlarmHistoryPath());
  if (!file.open(QIODevice::ReadWrite)) return false;
  // The place after the last whole record: a torn tail is written over, so the records keep
  // their 32-byte boundaries.
  const qint64 end = file.size() / qint64(sizeof record) * qint64(sizeof record);
  const bool ok =
      file.seek(end) &&
      file.write(reinterpret_cast<const char*>(&record), sizeof record) == qint64(sizeof record) &&
      file.flush();
  file.close();
  return ok;
}

bool TAlarmLog::AppendAlarmRecord(TKVRDevice& device) {
  bool ok = true;
  if (AlarmLogEnabled) {
    const QString path = AlarmLogPath();
    CheckBeforeWrite(kAlarmLogCrc, path);
    const QString rest =
        Line(QStringLiteral("Użytkownik:\t"), UserName()) +
        Line(QStringLiteral("Regulator:\t"), device.Name) +
        Line(QStringLiteral("Model:\t\t"), QString::number(device.Model)) +
        Line(QStringLiteral("Wersja:\t\t"), QString::number(device.GetVersion())) +
        Line(QStringLiteral("Adres:\t\t"), QString::number(device.Address)) +
        Line(QStringLiteral("Podłączony:"), device.Connected ? "Tak" : "Nie") +
        Line(QStringLiteral("Kod alarmu:\t"), QString::number(device.Sample.AlarmWord));
    if (AppendLogBlock(QString(), rest))
      StoreChecksum(kAlarmLogCrc, path);
    else
      ok = false;
  }
  // data.dsh is written even when Alarm.log could not be: the history is the record the
  // administrator reads.
  const QString path = AlarmHistoryPath();
  CheckBeforeWrite(kHistoryCrc, path);
  if (AppendHistory(device, device.Sample.AlarmWord, false))
    StoreChecksum(kHistoryCrc, path);
  else
    ok = false;
  return ok;
}

void TAlarmLog::AppendResetRecord(TKVRDevice& device, uint32_t code) {
  if (AlarmLogEnabled) {
    const QString rest =
        Line(QStringLiteral("Użytkownik:\t"), UserName()) +
        Line(QStringLiteral("Regulator:\t"), device.Name) +
        Line(QStringLiteral("Model:\t"), QString::number(device.Model)) +
        Line(QStringLiteral("Wersja:\t"), QString::number(device.GetVersion())) +
        Line(QStringLiteral("Adres:\t"), QString::number(device.Address)) +
        Line(QStringLiteral("Zresetuj kod alarmu:\t"), QString::number(device.Sample.AlarmWord)) +
        Line(QStringLiteral("Kod resetu:\t"), QString::number(code));
    if (AppendLogBlock(QStringLiteral(" Ręczne wywołanie procedury resetu"), rest))
      StoreChecksum(kAlarmLogCrc, AlarmLogPath());
  }
  if (AppendHistory(device, code, true)) StoreChecksum(kHistoryCrc, AlarmHistoryPath());
}

bool TAlarmLog::ClearAlarmHistory() {
  const QString path = AlarmHistoryPath();
  CheckBeforeWrite(kHistoryCrc, path);
  if (!QFileInfo::exists(path)) return true;
  QFile file(path);
  const bool cleared = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.close();
  // Stored and recorded even when the file could not be emptied: the clearing was asked for,
  // and the check above has already recorded any change made from outside.
  StoreChecksum(kHistoryCrc, path);
  RecordEvent(QStringLiteral("Pliki historii został wyczyszczony: ") + path);
  return cleared;
}

bool TAlarmLog::ReadAlarmLog(QString* text) {
  QFile file(AlarmLogPath());
  if (!file.open(QIODevice::ReadOnly)) return false;
  *text = FromCp1250(file.readAll());
  return true;
}

std::vector<TAlarmHistoryRecord> TAlarmLog::ReadAlarmHistory() {
  const QString path = AlarmHistoryPath();
  CheckBeforeWrite(kHistoryCrc, path);
  std::vector<TAlarmHistoryRecord> records;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return records;
  const QByteArray bytes = file.readAll();
  records.resize(size_t(bytes.size()) / sizeof(TAlarmHistoryRecord));
  if (!records.empty())
    std::memcpy(records.data(), bytes.constData(), records.size() * sizeof(TAlarmHistoryRecord));
  return records;
}

}  // namespace scopera
