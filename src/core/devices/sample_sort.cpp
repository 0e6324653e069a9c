// Putting a sample file back in time order. Only the records that break the order are held
// (their positions and times, and their contents while they are few); everything else streams
// from the old file to the new one, which replaces it in one rename.

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <deque>
#include <numeric>

#include "devices/device.h"
#include "devices/device_host.h"
#include "devices/record_file.h"
#include "devices/storage_monitor.h"
#include "platform/durable_file.h"
#include "platform/operator_prompts.h"

namespace scopera {

namespace {
constexpr int64_t kBlockRecords = 4096;  // about 600 KB per read
// Contents of out-of-order records are kept while they take at most this much per record of
// the file; beyond it they are read again when their turn comes.
constexpr int64_t kRestCacheBytesPerRecord = 3;

// The records that break the time order, each marked by one bit of its logical index.
class TRest {
 public:
  TRest(int64_t n)
      : marks_(size_t((n + 63) / 64)),
        cacheLimit_(size_t(n * kRestCacheBytesPerRecord / int64_t(sizeof(TSampleRecord)))) {}

  void Add(int64_t logical, int64_t position, const TSampleRecord& record) {
    marks_[size_t(logical / 64)] |= uint64_t(1) << (logical % 64);
    entries_.push_back({position, record.SampleTime});
    if (caching_ && cache_.size() < cacheLimit_) {
      cache_.push_back(record);
    } else if (caching_) {
      caching_ = false;
      std::vector<TSampleRecord>().swap(cache_);
    }
  }
  bool Contains(int64_t logical) const {
    return marks_[size_t(logical / 64)] & (uint64_t(1) << (logical % 64));
  }
  bool Empty() const { return entries_.empty(); }

  // Oldest first; records of equal time keep their logical order.
  void Sort() {
    order_.resize(entries_.size());
    std::iota(order_.begin(), order_.end(), 0u);
    std::sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) {
      const double ka = TimeKey(entries_[a].Time), kb = TimeKey(entries_[b].Time);
      return ka < kb || (ka == kb && a < b);
    });
  }
  bool NextBefore(double key) const {
    return next_ < order_.size() && TimeKey(entries_[order_[next_]].Time) < key;
  }
  // The next record in time order, from memory or from the file into `scratch`.
  const TSampleRecord* TakeNext(TRecordFile& file, std::deque<TSampleRecord>& scratch) {
    const uint32_t entry = order_[next_++];
    if (caching_) return &cache_[entry];
    scratch.emplace_back();
    return file.Read(entries_[entry].Position, &scratch.back()) ? &scratch.back() : nullptr;
  }

 private:
  struct TEntry {
    int64_t Position;
    TDateTime Time;
  };
  std::vector<uint64_t> marks_;
  std::vector<TEntry> entries_;
  std::vector<uint32_t> order_;
  size_t next_ = 0;
  std::vector<TSampleRecord> cache_;
  size_t cacheLimit_;
  bool caching_ = true;
};

// Collects runs of records in a buffer and writes it whole when it is full.
class TBlockWriter {
 public:
  explicit TBlockWriter(TRecordFile& out) : out_(out) { buffer_.reserve(size_t(kBlockRecords)); }
  bool Add(const TSampleRecord* records, int64_t count) {
    while (count > 0) {
      const int64_t take = std::min<int64_t>(count, kBlockRecords - int64_t(buffer_.size()));
      buffer_.insert(buffer_.end(), records, records + take);
      records += take;
      count -= take;
      if (int64_t(buffer_.size()) == kBlockRecords && !Flush()) return false;
    }
    return true;
  }
  bool Flush() {
    const bool ok = buffer_.empty() || out_.WriteMany(written_, int64_t(buffer_.size()), buffer_.data());
    written_ += int64_t(buffer_.size());
    buffer_.clear();
    return ok;
  }

 private:
  TRecordFile& out_;
  std::vector<TSampleRecord> buffer_;
  int64_t written_ = 0;
};
}  // namespace

TDateTime TKVRDevice::SortSampleFile(bool force, QString* error) {
  QElapsedTimer elapsed;
  elapsed.start();
  TOperatorPrompts* prompts = Host ? Host->Prompts : nullptr;
  if (prompts) prompts->SetBusyCursor(true);
  auto finish = [&](const QString& failure) {
    if (error) *error = failure;
    if (TStorageMonitor* monitor = Monitor()) {
      monitor->AddLine("File sorting has done in " +
                       LongTimeText(QTime::fromMSecsSinceStartOfDay(int(elapsed.elapsed()))));
    }
    if (prompts) prompts->SetBusyCursor(false);
    return elapsed.elapsed() / kMsPerDay;
  };

  TRecordFile in;
  if (!in.OpenRead(SampleFileName) || !LocateFirstRecord(in)) return finish(in.Error());
  if (TStorageMonitor* monitor = Monitor())
    monitor->AddLine("FirstRecPos = " + QString::number(FirstRecPos));
  const int64_t n = std::max<int64_t>(0, in.Count());
  const int64_t oldest = FirstRecPos < n ? FirstRecPos : 0;

  // Visits the file in logical order a block at a time: visit(first logical index, first
  // physical index, records, count).
  std::vector<TSampleRecord> block(size_t(std::min(n, kBlockRecords)));
  auto walk = [&](auto&& visit) {
    for (int64_t logical = 0; logical < n;) {
      const int64_t p = PhysicalIndex(logical, oldest, n);
      const int64_t run = std::min<int64_t>({kBlockRecords, n - logical, n - p});
      if (!in.ReadMany(p, run, block.data()) || !visit(logical, p, block.data(), run))
        return false;
      logical += run;
    }
    return true;
  };

  // The chain: the oldest record and every later one newer than the chain so far. The rest is
  // everything else.
  TRest rest(n);
  bool chainStarted = false;
  double chainLast = 0;
  if (!walk([&](int64_t logical, int64_t p, const TSampleRecord* r, int64_t count) {
        for (int64_t i = 0; i < count; ++i) {
          const double key = TimeKey(r[i].SampleTime);
          if (!chainStarted || key > chainLast) {
            chainStarted = true;
            chainLast = key;
          } else {
            rest.Add(logical + i, p + i, r[i]);
          }
        }
        return true;
      }))
    return finish(in.Error());
  if (rest.Empty() && !force) {
    ordered_ = true;
    return finish(QString());
  }
  rest.Sort();

  // The merge: while both have records the older one goes first, the chain's on equal times.
  const QString temp = SampleFileName + ".sort";
  TRecordFile out;
  if (!out.Create(temp)) return finish(out.Error());
  TBlockWriter writer(out);
  std::deque<TSampleRecord> scratch;  // out-of-order records read back for this block
  bool readOk = true;
  auto putRestBefore = [&](double key) {
    while (readOk && rest.NextBefore(key)) {
      const TSampleRecord* record = rest.TakeNext(in, scratch);
      readOk = record != nullptr;
      readOk = readOk && writer.Add(record, 1);
    }
  };
  bool ok = walk([&](int64_t logical, int64_t, const TSampleRecord* r, int64_t count) {
    int64_t runStart = 0;  // chain records r[runStart ...] not yet handed to the writer
    bool written = true;
    for (int64_t i = 0; i < count && written; ++i) {
      if (rest.Contains(logical + i)) {
        written = writer.Add(r + runStart, i - runStart);
        runStart = i + 1;
      } else if (rest.NextBefore(TimeKey(r[i].SampleTime))) {
        written = writer.Add(r + runStart, i - runStart);
        runStart = i;
        putRestBefore(TimeKey(r[i].SampleTime));
      }
    }
    written = written && writer.Add(r + runStart, count - runStart);
    scratch.clear();
    return readOk && written;
  });
  if (ok) {
    putRestBefore(std::numeric_limits<double>::infinity());
    // On the disk before it replaces the file: after a power cut the old file or the sorted
    // one is there whole, never an empty or partial one.
    ok = readOk && writer.Flush() && out.Sync();
  }
  const QString failure = !in.Error().isEmpty() ? in.Error() : out.Error();
  out.Close();
  if (!ok || ::rename(QFile::encodeName(temp).constData(),
                      QFile::encodeName(SampleFileName).constData()) != 0) {
    QFile::remove(temp);
    return finish(failure.isEmpty() ? QString("cannot replace the file") : failure);
  }
  SyncFolderOf(SampleFileName);
  // The replaced file is still open here; freeing a file of a gigabyte or more takes the file
  // system a second or two, which its last close pays. That close is left to a helper thread.
  in.CloseLater();
  LocateFirstRecord();
  ordered_ = true;
  if (TStorageMonitor* monitor = Monitor())
    monitor->AddLine("FirstRecPos => " + QString::number(FirstRecPos));
  return finish(QString());
}

}  // namespace scopera
