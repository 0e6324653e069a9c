#pragma once

#include "history/record_format.h"

namespace scopera {

// The event history file, a line per event: B64(time stamp) "@" B64(text). A line without "@"
// is "Uszkodzone dane!".
class TEventHistoryFormat : public TRecordFormat {
 public:
  void Facts(const char* data, int size, TRecordFacts* facts) const override;
  QStringList Columns() const override;
  TRecordRow Row(const QByteArray& record) const override;
};

}  // namespace scopera
