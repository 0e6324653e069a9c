#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "platform/date_time.h"

namespace scopera {

class TRecordFile;

// What the station last knew of a sample file it had in time order, kept beside it
// ("device_5.irm.state"). The first line says how the file stood (size, modification time,
// inode): a file that still stands so was not touched since and is trusted as it is. The second
// says where the station was writing: the records then, the oldest one, the size limit, the
// times of the oldest and the newest record and the time the stamp was taken. After an unclean stop
// only the records from that write position on can have changed, and only they are read.
struct TSampleStamp {
  int64_t Size = -1;
  int64_t MTimeNs = 0;
  uint64_t Inode = 0;

  bool HasPosition = false;  // stamps of older versions have the first line only
  int64_t Count = 0;
  int64_t FirstPos = 0;
  int64_t Limit = 0;
  TDateTime Oldest = 0;
  TDateTime Newest = 0;
  TDateTime Taken = 0;  // a file checked after days off has its newest record days before this

  // The size, time and inode of the file at `path` now (Size -1 when it is not there).
  static TSampleStamp OfFile(const QString& path);
  static QString PathFor(const QString& sampleFile) { return sampleFile + ".state"; }
  // The stamp kept beside `sampleFile`; none when there is none or it cannot be read whole.
  static std::optional<TSampleStamp> Read(const QString& sampleFile);
  // Written whole or not at all (a new file renamed over the old).
  bool Write(const QString& sampleFile) const;
  static void Remove(const QString& sampleFile);

  bool SameFileAs(const TSampleStamp& now) const {
    return Size == now.Size && MTimeNs == now.MTimeNs && Inode == now.Inode;
  }
  QByteArray Text() const;
};

// The records written after the stamp are found from its write position on: each newer than
// the one before, up to the first that is not, where the records the stamp knew go on in their
// order. At most this many records are read; more since the stamp means the stamp is too old.
constexpr int64_t kShortCheckRecords = 8192;
// A stamp vouches for the records written within this time after it was taken (or after its
// newest record, when that is later), not beyond: the station renews it every few minutes, so a
// newer record means it was not renewed (a disk that failed) and the file is read whole.
constexpr double kStampReach = 30.0 / (24 * 60);

struct TShortCheck {
  bool InOrder = false;
  int64_t RecordsRead = 0;
  int64_t Written = 0;  // records found written since the stamp
  int64_t Oldest = 0;   // physical index of the oldest record
  QString Why;          // why the file must be read whole
};

// Checks a file that no longer stands as `stamp` found it, reading only what the station can
// have written since. `file` is open for reading and is the file the stamp was taken of (the
// same inode).
TShortCheck CheckSinceStamp(TRecordFile& file, const TSampleStamp& stamp);

}  // namespace scopera
