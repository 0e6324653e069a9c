#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <limits>
#include <optional>

#include "history/record_stamp.h"

namespace scopera {

// A piece of a record's bytes, valid while the record is being looked at.
struct TBytes {
  const char* Data = nullptr;
  int Size = 0;
  QByteArray Copy() const { return QByteArray(Data, Size); }
};

constexpr int32_t kNoDevice = std::numeric_limits<int32_t>::min();

// What the reading of a file needs to know of each record to filter and fold it.
struct TRecordFacts {
  TStamp Stamp = 0;            // 0: the record gives no time
  int32_t Device = kNoDevice;  // the bus address, or another key of the device
  TBytes DeviceName;           // how the device is named in the record, if at all
  TBytes User;
  uint64_t State = 0;       // records of one device in one state fold into one row
  bool Foldable = false;    // a reset, say, stands alone
  bool Unanswered = false;  // "tylko alarmy" leaves these out
};

// The cells of one record as a view shows them.
struct TRecordRow {
  QStringList Cells;
  int Icon = -1;  // a picture of the view's list for the first cell, -1 for none
  bool Damaged = false;
};

// A file of records: how it divides into records and what a record says. The reading thread
// asks for the facts, the window's thread for the cells; a format is not changed while a view
// uses it, so both may ask at once.
class TRecordFormat {
 public:
  virtual ~TRecordFormat() = default;

  // Records of a fixed size; 0 for text, where each line starts a record unless Continues.
  virtual int RecordSize() const { return 0; }
  // A line starting with this byte belongs to the record before it.
  virtual bool Continues(char /*firstByte*/) const { return false; }
  // Some line of a record may continue it (Continues is true for some byte).
  virtual bool MultiLine() const { return false; }
  virtual void Facts(const char* data, int size, TRecordFacts* facts) const = 0;

  virtual QStringList Columns() const = 0;
  virtual TRecordRow Row(const QByteArray& record) const = 0;
  // Runs of a device in one state fold into one row, described in this column.
  virtual bool Folds() const { return false; }
  virtual int SummaryColumn() const { return 0; }
  // How the filters name a device.
  virtual QString DeviceText(int32_t device, const QByteArray& name) const;
  virtual bool HasDevices() const { return false; }
  virtual bool HasUsers() const { return false; }
  virtual bool HasAlarms() const { return false; }
  // The copy and the export give each row's record as the file has it (a line of text that is
  // itself the readable form) instead of its cells under the column titles.
  virtual bool ExportsRecords() const { return false; }
};

// What a view shows of a file; unset parts let everything through.
struct TRecordFilter {
  std::optional<int32_t> Device;
  std::optional<QByteArray> User;  // as the file writes it
  TStamp From = 0;                 // inclusive; 0: from the beginning
  TStamp To = 0;                   // inclusive; 0: to the end
  bool OnlyAlarms = false;

  bool Passes(const TRecordFacts& facts) const;
  bool operator==(const TRecordFilter& other) const;
};

// The TAB-separated fields of a line, without its line end: at most `most`, the last taking the
// rest of the line. Returns how many.
int SplitFields(const char* data, int size, TBytes* fields, int most);

// A record's text as the file has it, line ends and all; code page 1250.
QString RecordText(const QByteArray& record);
// The record without the line end of its last line.
QByteArray WithoutLineEnd(QByteArray record);

}  // namespace scopera
