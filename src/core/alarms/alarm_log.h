#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "integrity/checksums.h"
#include "link/alarm_records.h"
#include "platform/date_time.h"

namespace scopera {

class TCurrentUser;

// One record of data.dsh, byte for byte: the file is these records, oldest first, no header.
struct TAlarmHistoryRecord {
  TDateTime Time = 0;      // time of writing
  int32_t UserIndex = -1;  // record index in the user store, -1 for nobody
  int16_t Address = 0;     // the low 16 bits of the device's numbers
  int16_t Version = 0;     // shown divided by 10
  int16_t Model = 0;       // -1 (0xFFFF) while the model is not known
  uint8_t Zero1[2] = {};
  uint32_t Code = 0;      // the alarm word, or the reset code of a reset record
  uint8_t Reset = 0;      // 1 for a manual reset
  uint8_t Connected = 0;  // 1 when the device was answering
  uint8_t Zero2[6] = {};
};

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "data.dsh holds little-endian records");
static_assert(sizeof(TAlarmHistoryRecord) == 32, "an alarm history record is 32 bytes");
static_assert(offsetof(TAlarmHistoryRecord, Time) == 0);
static_assert(offsetof(TAlarmHistoryRecord, UserIndex) == 8);
static_assert(offsetof(TAlarmHistoryRecord, Address) == 12);
static_assert(offsetof(TAlarmHistoryRecord, Version) == 14);
static_assert(offsetof(TAlarmHistoryRecord, Model) == 16);
static_assert(offsetof(TAlarmHistoryRecord, Zero1) == 18);
static_assert(offsetof(TAlarmHistoryRecord, Code) == 20);
static_assert(offsetof(TAlarmHistoryRecord, Reset) == 24);
static_assert(offsetof(TAlarmHistoryRecord, Connected) == 25);
static_assert(offsetof(TAlarmHistoryRecord, Zero2) == 26);

// The alarm events of all devices: the text log Alarm.log (only while AlarmLogEnabled) and the
// record file data.dsh (always), both in the program folder and both under checksum control.
// Nothing here talks to the operator; a failed write is only returned.
class TAlarmLog : public TAlarmRecords {
 public:
  explicit TAlarmLog(const TCurrentUser* user);

  static QString AlarmLogPath();      // ProgramFolder() + "Alarm.log"
  static QString AlarmHistoryPath();  // ProgramFolder() + "data.dsh"

  // An alarm change or an unanswered poll of the device. False when a file could not be
  // written; its checksum is then left as it was.
  bool AppendAlarmRecord(TKVRDevice& device);
  // A manual reset, after the caller checked the rights and the password. No checksum is
  // compared first: the new one simply covers the file. A record the disk refuses is told in
  // the controller log of the device.
  void AppendResetRecord(TKVRDevice& device, uint32_t code) override;
  // Empties data.dsh (Alarm.log stays). False when it exists and could not be emptied.
  bool ClearAlarmHistory();

  // The whole text of Alarm.log. A file that is there but cannot be read is not a missing one:
  // `error` then tells why.
  enum class TLogRead { Read, Missing, Unreadable };
  static TLogRead ReadAlarmLog(QString* text, QString* error = nullptr);
  // Every whole record of data.dsh, oldest first, after the checksum check every view makes.
  static std::vector<TAlarmHistoryRecord> ReadAlarmHistory();
  // The check alone, for a view that reads the records as they are shown.
  static void CheckAlarmHistory();

  bool AlarmLogEnabled = true;             // "Zapisz do pliku"
  std::function<TDateTime()> Clock = Now;  // the time of writing; tests fix it

 private:
  bool AppendLogBlock(const QString& firstLine, const QString& rest, QString* error);
  bool AppendHistory(const TKVRDevice& device, uint32_t code, bool reset, QString* error);
  static void LogRefusedReset(const TKVRDevice& device, const QString& path,
                              const QString& error);
  QString UserName() const;
  TGuardedFiles Files() const;

  const TCurrentUser* user_;
};

}  // namespace scopera
