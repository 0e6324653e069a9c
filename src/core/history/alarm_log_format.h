#pragma once

#include "history/record_format.h"

namespace scopera {

// Alarm.log as a table: one record per text block (a line of its own, then the lines starting
// with a TAB that belong to it), decoded into time, device, user, answering state, alarm code
// and the names of the alarms. A block that does not read as one is shown as the text it is.
class TAlarmLogFormat : public TRecordFormat {
 public:
  enum TColumn { colTime, colDevice, colUser, colConnected, colCode, colAlarms, colCount };
  // Pictures of the rows, as in the administrator panel's alarm history.
  static constexpr int kIconAlarm = 1;
  static constexpr int kIconReset = 3;

  explicit TAlarmLogFormat(const QLocale& locale = QLocale());

  bool Continues(char firstByte) const override { return firstByte == '\t'; }
  bool MultiLine() const override { return true; }
  void Facts(const char* data, int size, TRecordFacts* facts) const override;
  QStringList Columns() const override;
  TRecordRow Row(const QByteArray& record) const override;
  bool Folds() const override { return true; }
  int SummaryColumn() const override { return colAlarms; }
  bool HasDevices() const override { return true; }
  bool HasAlarms() const override { return true; }

 private:
  TLocaleStampReader stamps_;
};

// Any text file line by line, each line as written.
class TTextLineFormat : public TRecordFormat {
 public:
  void Facts(const char*, int, TRecordFacts*) const override {}
  QStringList Columns() const override;
  TRecordRow Row(const QByteArray& record) const override;
};

// The names of the alarms whose bits are set in an alarm word, in bit order.
QString AlarmNames(uint32_t code);

}  // namespace scopera
