#pragma once

#include "history/record_format.h"

namespace scopera {

// The journal of operator actions (data.dsj): a line per action, five fields separated by one
// TAB: time stamp, user, device ("<name> (adres <address>)" or "—"), action, details. A line
// with fewer or more fields shows what it has, as damaged. The export gives the lines as written.
class TJournalFormat : public TRecordFormat {
 public:
  enum TColumn { colTime, colUser, colDevice, colAction, colDetails, colCount };

  void Facts(const char* data, int size, TRecordFacts* facts) const override;
  QStringList Columns() const override;
  TRecordRow Row(const QByteArray& record) const override;
  bool HasDevices() const override { return true; }
  bool HasUsers() const override { return true; }
  bool ExportsRecords() const override { return true; }
};

}  // namespace scopera
