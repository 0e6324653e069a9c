#pragma once

#include "history/record_format.h"

namespace scopera {

// The notification log (Library/notify.log): a line per attempt, five fields separated by one
// TAB: time stamp, recipient, event, result, answer. A line with fewer or more fields shows what
// it has, as damaged. The export gives the lines as written.
class TNotifyLogFormat : public TRecordFormat {
 public:
  enum TColumn { colTime, colRecipient, colEvent, colResult, colAnswer, colCount };

  void Facts(const char* data, int size, TRecordFacts* facts) const override;
  QStringList Columns() const override;
  TRecordRow Row(const QByteArray& record) const override;
  bool ExportsRecords() const override { return true; }
};

}  // namespace scopera
