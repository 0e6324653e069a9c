#pragma once

#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>

#include "devices/sample_record.h"

namespace scopera {

// The circular order of a sample file: logical index 0 is the oldest record, at `first`.
inline int64_t PhysicalIndex(int64_t logical, int64_t first, int64_t n) {
  const int64_t p = logical + first;
  return p < n ? p : p - n;
}

// Times compared for ordering; a time that is not a number (a damaged record) comes first.
inline double TimeKey(TDateTime time) {
  return std::isnan(time) ? -std::numeric_limits<double>::infinity() : time;
}

// One sample file opened for one operation: records addressed by their physical index, read and
// written with positioned I/O. A torn tail (a write cut short by a power loss) is not a record:
// the count is the whole records only, and a record written at the end covers the torn bytes.
class TRecordFile {
 public:
  static constexpr int kRecordSize = int(sizeof(TSampleRecord));

  TRecordFile() = default;
  ~TRecordFile() { Close(); }
  TRecordFile(const TRecordFile&) = delete;
  TRecordFile& operator=(const TRecordFile&) = delete;

  bool OpenRead(const QString& path);
  bool OpenWrite(const QString& path);  // created when missing
  bool Create(const QString& path);     // emptied when present
  void Close();
  // Closes on a helper thread: the last close of a large replaced file frees its blocks, which
  // can take seconds.
  void CloseLater();
  bool IsOpen() const { return fd_ >= 0; }

  int64_t Count() const;  // -1 when the size cannot be read
  bool Read(int64_t index, TSampleRecord* record);
  bool ReadMany(int64_t index, int64_t count, TSampleRecord* records);
  bool ReadTime(int64_t index, TDateTime* time);
  bool Write(int64_t index, const TSampleRecord& record);
  bool WriteMany(int64_t index, int64_t count, const TSampleRecord* records);
  bool Resize(int64_t records);
  // Down to the disk (before the file replaces another).
  bool Sync();
  // The file is about to be read from start to end: the system may read ahead generously.
  void AdviseSequential();
  // Records that were read and will not be read again (a file being replaced, read from its
  // start on): their pages leave the system's cache at once, for the new file's pages to reuse.
  // The cache keeps a file in pieces of up to 2 MB and drops a piece only whole, so the range
  // reaches back to the 2 MB boundary before it: the piece the last call left is dropped now.
  void DropCached(int64_t index, int64_t count);

  // The last failure, as the system put it, and its errno.
  const QString& Error() const { return error_; }
  int ErrorCode() const { return errorCode_; }

 private:
  bool Open(const QString& path, int flags);
  bool Fail();

  int fd_ = -1;
  QString error_;
  int errorCode_ = 0;
};

// Where the oldest record of a circular file is: the file is taken as records in time order
// that may have wrapped once, and the turn is found by bisection. False on a read error.
bool LocateOldestRecord(TRecordFile& file, int64_t* position, TDateTime* time);

}  // namespace scopera
