#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "platform/date_time.h"

namespace scopera {

// What a sort did to a sample file. The sort touches no device, so it runs on any thread; the
// device takes the outcome over on its own.
struct TSortOutcome {
  QString Error;             // empty when the file is whole and in time order
  bool Located = false;      // the oldest record was found (also when the sort failed later)
  int64_t OldestBefore = 0;  // where it was before the sort
  bool Rewritten = false;
  int64_t Count = 0;   // records afterwards
  int64_t Oldest = 0;  // physical index of the oldest record afterwards
  TDateTime OldestTime = 0;
  TDateTime Newest = 0;  // time of the newest record afterwards
  qint64 ElapsedMs = 0;
};

// Puts the sample file at `path` in time order. The chain (the oldest record and every later
// one newer than all before it) keeps its order; the other records are merged in by time, the
// chain's first on equal times, the others in the order they had. The file is rewritten only
// when that is needed or `force` is given, into a new file that reaches the disk before it
// replaces the old one in one rename. `cancelled`, when given, is asked between blocks; a
// cancelled or failed sort leaves the old file as it was.
TSortOutcome SortRecordFile(const QString& path, bool force,
                            const std::function<bool()>& cancelled = {});

// Keeps the first count - 1 records of the file (one place stays free for the next sample).
bool CutRecordFile(const QString& path, int count, QString* error);

}  // namespace scopera
