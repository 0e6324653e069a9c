#pragma once

#include <QCache>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "history/byte_source.h"
#include "history/ordinal_set.h"
#include "history/record_format.h"
#include "history/record_map.h"

namespace scopera {

class TRecordScan;
struct TScanBatch;

// The rows of a file of records of any size, for a view: the file is read on a thread of its
// own from its end downwards, so the newest rows are there at once and older ones follow;
// records appended to the file while it is open follow too. Only a bit per record, the place of
// every 64th record and the groups of folded records are kept; rows are read from the file as
// they are asked for. Rows go from the newest record down (or, Ascending, in file order), a
// folded group's members after its row when it is expanded.
class TRecordModel : public QObject {
  Q_OBJECT

 public:
  explicit TRecordModel(std::shared_ptr<const TRecordFormat> format, QObject* parent = nullptr);
  ~TRecordModel() override;

  const TRecordFormat& Format() const { return *format_; }
  // Starts reading. False, with the system's reason, when the file cannot be opened.
  bool Open(std::shared_ptr<const TByteSource> source, QString* error = nullptr);
  bool OpenFile(const QString& path, QString* error = nullptr);
  void Close();
  bool IsOpen() const { return scan_ != nullptr; }

  // Reads the file anew through the filter.
  void SetFilter(const TRecordFilter& filter);
  const TRecordFilter& Filter() const { return filter_; }
  void SetAscending(bool ascending);
  bool Ascending() const { return ascending_; }

  int64_t RowCount() const;
  TRecordRow Row(int64_t row);
  // The record's bytes as in the file (a folded row: its newest record's), at most 64 KiB.
  QByteArray RecordBytes(int64_t row);
  int Level(int64_t row) const;          // 0 a row of its own, 1 a member of an expanded group
  int64_t GroupSize(int64_t row) const;  // records folded into the row; 1 for a plain row
  bool IsExpanded(int64_t row) const;
  void SetExpanded(int64_t row, bool expanded);
  // The row's record, to find a row again after rows have come and gone; -1 when none.
  int64_t OrdinalOf(int64_t row) const;
  int64_t RowOfOrdinal(int64_t ordinal) const;  // a row of its own; -1 when not shown

  // Records read so far (shown or not), and whether the part there at the start is all read.
  int64_t RecordCount() const { return shown_.Highest() - shown_.Lowest() + 1; }
  bool Complete() const { return downDone_; }
  double Progress() const;
  bool Failed() const { return failed_; }
  QString Error() const { return error_; }

  // What the filters may offer: the devices (key, name) and users the file names.
  QList<QPair<int32_t, QString>> Devices() const;
  QStringList Users() const;

  // Holds the rows as they are while an export or a print walks them; what the reading thread
  // finds meanwhile comes afterwards.
  void SetPaused(bool paused);
  // The rows are to be made anew from their records (the format shows them differently now).
  void Refresh();

  // Takes what the reading thread has found (called by itself through the event loop; tests
  // and benchmarks may call it to get on).
  void TakeBatches();

 signals:
  void RowsInserted(qint64 first, qint64 count);
  void RowsRemoved(qint64 first, qint64 count);
  // `count` rows at `from` went to `to` (the place of their first row afterwards).
  void RowsMoved(qint64 from, qint64 count, qint64 to);
  void RowsChanged();
  void ModelReset();
  void ProgressChanged();
  void CatalogueChanged();

 private:
  struct TGroup {
    int64_t Oldest = 0;
    TStamp OldestStamp = 0;
    int64_t Count = 1;
  };
  struct TExpanded {
    int Request = 0;
    int64_t Newest = 0;
    TOrdinalSet Members;
    bool Done = false;
  };
  struct TRef {
    int64_t Ordinal = 0;
    int64_t Top = -1;                   // the top-level row
    const TExpanded* Parent = nullptr;  // a member of this group
  };
  struct TCached {
    QByteArray Bytes;
    std::optional<TRecordRow> Row;
  };

  void ForgetRows();
  void Restart();
  void Apply(TScanBatch& batch);
  TRef RefAt(int64_t row) const;  // in newest-first order
  int64_t FlatOfTop(int64_t top) const;
  int64_t DescRow(int64_t row) const;
  TCached* Cached(int64_t ordinal);
  const TGroup* GroupOf(int64_t ordinal) const;
  TExpanded* ExpandedOf(int64_t newest);
  std::vector<std::pair<int64_t, const TExpanded*>> ExpandedByRow() const;
  void EmitInserted(int64_t first, int64_t count);
  void EmitRemoved(int64_t first, int64_t count, int64_t before);
  void EmitMoved(int64_t from, int64_t count);

  std::shared_ptr<const TRecordFormat> format_;
  std::shared_ptr<const TByteSource> source_;
  TRecordFilter filter_;
  bool ascending_ = false;

  std::shared_ptr<TRecordMap> map_;
  std::unique_ptr<TRecordScan> scan_;
  std::unique_ptr<TByteSource::TReader> reader_;
  TOrdinalSet shown_;
  std::unordered_map<int64_t, TGroup> groups_;  // folded groups by their newest record
  std::vector<std::unique_ptr<TExpanded>> expanded_;
  int nextRequest_ = 0;
  QCache<int64_t, TCached> cache_;
  bool downDone_ = false;
  bool paused_ = false;
  int64_t bytesTotal_ = 0;
  int64_t bytesRead_ = 0;
  bool failed_ = false;
  QString error_;
  QMap<int32_t, QString> devices_;
  QList<QByteArray> users_;
};

}  // namespace scopera
