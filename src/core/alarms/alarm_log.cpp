#include "alarm_log.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "devices/device.h"
#include "devices/device_host.h"
#include "integrity/checksums.h"
#include "integrity/current_user.h"
#include "integrity/event_history.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"

namespace scopera {

namespace {
const QString kAlarmLogCrc = "AHFCRC";
const QString kHistoryCrc = "SAHFCRC";


QString Line(const QString& label, const QString& value) { return '\t' + label + value + "\r\n"; }
}  // namespace

TAlarmLog::TAlarmLog(const TCurrentUser* user) : user_(user) {}

QString TAlarmLog::AlarmLogPath() { return ProgramFolder() + "Alarm.log"; }
QString TAlarmLog::AlarmHistoryPath() { return ProgramFolder() + "data.dsh"; }

QString TAlarmLog::UserName() const { return user_ ? user_->CurrentUserName() : QString(); }

bool TAlarmLog::AppendLogBlock(const QString& firstLine, const QString& rest, QString* error) {
  const QString when = DefaultDateTimeText(FromTDateTime(Clock()));
  TGuardedWrite write;
  if (write.Append(AlarmLogPath(), ToCp1250(when + firstLine + "\r\n" + rest))) return true;
  *error = write.Error;
  return false;
}

bool TAlarmLog::AppendHistory(const TKVRDevice& device, uint32_t code, bool reset,
                              QString* error) {
  TAlarmHistoryRecord record;
  record.Time = Clock();
  record.UserIndex = user_ ? user_->CurrentUserIndex() : -1;
  record.Address = int16_t(device.Address);
  record.Version = int16_t(device.GetVersion());
  record.Model = int16_t(device.Model);
  record.Code = code;
  record.Reset = reset ? 1 : 0;
  record.Connected = device.Connected ? 1 : 0;

  // After the last whole record: a torn tail is written over, so the records keep their
  // 32-byte boundaries.
  TGuardedWrite write;
  if (write.Append(AlarmHistoryPath(),
                   QByteArray(reinterpret_cast<const char*>(&record), sizeof record),
                   sizeof record))
    return true;
  *error = write.Error;
  return false;
}

// Both files are checked before either is written, and both checksums are stored in one write
// of the registry store afterwards: an alarm costs one look at the store and one write of it.
bool TAlarmLog::AppendAlarmRecord(TKVRDevice& device) {
  const TGuardedFiles files = Files();
  CheckBeforeWrite(files);
  TGuardedFiles written;
  bool ok = true;
  if (AlarmLogEnabled) {
    const QString rest =
        Line(QStringLiteral("Użytkownik:\t"), UserName()) +
        Line(QStringLiteral("Regulator:\t"), device.Name) +
        Line(QStringLiteral("Model:\t\t"), QString::number(device.Model)) +
        Line(QStringLiteral("Wersja:\t\t"), QString::number(device.GetVersion())) +
        Line(QStringLiteral("Adres:\t\t"), QString::number(device.Address)) +
        Line(QStringLiteral("Podłączony:"), device.Connected ? "Tak" : "Nie") +
        Line(QStringLiteral("Kod alarmu:\t"), QString::number(device.Sample.AlarmWord));
    QString error;
    if (AppendLogBlock(QString(), rest, &error))
      written.push_back(files.front());
    else
      ok = false;
  }
  // data.dsh is written even when Alarm.log could not be: the history is the record the
  // administrator reads.
  QString error;
  if (AppendHistory(device, device.Sample.AlarmWord, false, &error))
    written.push_back(files.back());
  else
    ok = false;
  StoreChecksumsAfterWrite(written);
  return ok;
}

void TAlarmLog::AppendResetRecord(TKVRDevice& device, uint32_t code) {
  const TGuardedFiles files = Files();
  TGuardedFiles written;
  if (AlarmLogEnabled) {
    const QString rest =
        Line(QStringLiteral("Użytkownik:\t"), UserName()) +
        Line(QStringLiteral("Regulator:\t"), device.Name) +
        Line(QStringLiteral("Model:\t"), QString::number(device.Model)) +
        Line(QStringLiteral("Wersja:\t"), QString::number(device.GetVersion())) +
        Line(QStringLiteral("Adres:\t"), QString::number(device.Address)) +
        Line(QStringLiteral("Zresetuj kod alarmu:\t"), QString::number(device.Sample.AlarmWord)) +
        Line(QStringLiteral("Kod resetu:\t"), QString::number(code));
    QString error;
    if (AppendLogBlock(QStringLiteral(" Ręczne wywołanie procedury resetu"), rest, &error))
      written.push_back(files.front());
    else
      LogRefusedReset(device, AlarmLogPath(), error);
  }
  QString error;
  if (AppendHistory(device, code, true, &error))
    written.push_back(files.back());
  else
    LogRefusedReset(device, AlarmHistoryPath(), error);
  StoreChecksumsAfterWrite(written);
}

// The files an event goes to, with their checksum names: Alarm.log only while it is kept.
TGuardedFiles TAlarmLog::Files() const {
  TGuardedFiles files;
  if (AlarmLogEnabled) files.push_back({AlarmLogPath(), kAlarmLogCrc});
  files.push_back({AlarmHistoryPath(), kHistoryCrc});
  return files;
}

// A reset is the operator's own act and rare: each refused record is told, with its reason.
void TAlarmLog::LogRefusedReset(const TKVRDevice& device, const QString& path,
                                const QString& error) {
  if (device.Host)
    device.Host->LogError("Alarm reset record not written to " + path + ": " + error);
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
  StoreChecksumAfterWrite(kHistoryCrc, path);
  RecordEvent(QStringLiteral("Pliki historii został wyczyszczony: ") + path);
  return cleared;
}

TAlarmLog::TLogRead TAlarmLog::ReadAlarmLog(QString* text, QString* error) {
  const QString path = AlarmLogPath();
  if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return TLogRead::Missing;
  QFile file(path);
  QByteArray bytes;
  if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  if (!file.isOpen() || file.error() != QFileDevice::NoError) {
    if (error) *error = file.errorString();
    return TLogRead::Unreadable;
  }
  *text = FromCp1250(bytes);
  return TLogRead::Read;
}

void TAlarmLog::CheckAlarmHistory() { CheckBeforeView(kHistoryCrc, AlarmHistoryPath()); }

std::vector<TAlarmHistoryRecord> TAlarmLog::ReadAlarmHistory() {
  const QString path = AlarmHistoryPath();
  CheckAlarmHistory();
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
