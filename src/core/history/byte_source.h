#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace scopera {

class TRecordFormat;

// The bytes a view reads: a file, which every reader opens for itself and reads at positions,
// or bytes held in memory (the event history's copy when its file is gone).
class TByteSource {
 public:
  static std::shared_ptr<const TByteSource> File(const QString& path);
  static std::shared_ptr<const TByteSource> Bytes(const QByteArray& bytes);

  virtual ~TByteSource() = default;
  class TReader {
   public:
    virtual ~TReader() = default;
    virtual int64_t Size() = 0;  // -1 when it cannot be told
    // Bytes read, short only at the end; -1 on an error.
    virtual int64_t Read(int64_t offset, char* into, int64_t length) = 0;
    // The path names another file now, or none: what was read is not that file's.
    virtual bool Replaced() = 0;
  };
  // nullptr, with the system's reason, when the file cannot be opened.
  virtual std::unique_ptr<TReader> Open(QString* error = nullptr) const = 0;
};

// Divides [begin, end) of a source into the format's records, in file order: `take` gets each
// record's place and its first `cap` bytes (a damaged file may hold a "line" of a gigabyte).
// The source is read in blocks, whatever the records' sizes. False on a read error; `take`
// returning false stops early.
using TTakeRecord = std::function<bool(int64_t start, int64_t end, const char* data, int size)>;
bool SplitRecords(TByteSource::TReader& reader, const TRecordFormat& format, int64_t begin,
                  int64_t end, int cap, const TTakeRecord& take);

}  // namespace scopera
