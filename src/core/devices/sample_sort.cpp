// Putting a sample file back in time order. Records are late by seconds or an hour (a clock set
// back), so one pass places each late record among the records read just before it and hands
// everything on in runs to the writer, which writes one block to the disk while the next is
// filled. A record later than that window sends the file to the general sort of two passes,
// which holds only the positions and times of the late records.

#include "devices/sample_sort.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

#include "devices/device.h"
#include "devices/device_host.h"
#include "devices/record_file.h"
#include "devices/storage_monitor.h"
#include "devices/stream_writer.h"
#include "platform/durable_file.h"
#include "platform/operator_prompts.h"

namespace scopera {

namespace {
constexpr int64_t kBlockRecords = 4096;  // about 600 KB per read
constexpr size_t kRecordBytes = sizeof(TSampleRecord);
// A late record finds its place among the last 64k records read (ten megabytes, 18 hours at
// one sample a second); the window is written as it moves on.
constexpr size_t kWindowBlocks = 16;

using TCancelled = std::function<bool()>;
const QString kCancelled = "cancelled";

enum class TPass { InOrder, Written, TooLate, Failed, Cancelled };

// The sort in one pass over a window of blocks.
class TWindowSort {
 public:
  TWindowSort(TRecordFile& in, int64_t n, int64_t oldest, TStreamWriter& out, const QString& temp,
              const TCancelled& cancelled)
      : in_(in), n_(n), oldest_(oldest), out_(out), temp_(temp), cancelled_(cancelled) {}

  TPass Run(bool force) {
    for (int64_t logical = 0; logical < n_;) {
      if (cancelled_ && cancelled_()) return TPass::Cancelled;
      if (window_.size() == kWindowBlocks && !Evict()) return TPass::Failed;
      TBlock& block = NewBlock();
      const int64_t p = PhysicalIndex(logical, oldest_, n_);
      block.Physical = p;
      block.Count = std::min<int64_t>({kBlockRecords, n_ - logical, n_ - p});
      if (!in_.ReadMany(p, block.Count, block.Records.data())) return TPass::Failed;
      block.FirstChain = chainCount_;
      for (int64_t i = 0; i < block.Count; ++i) {
        const TSampleRecord& record = block.Records[size_t(i)];
        const double key = TimeKey(record.SampleTime);
        if (!chainStarted_ || key > chainLast_) {
          chainStarted_ = true;
          chainLast_ = key;
          block.Chain.push_back(uint32_t(i));
          ++chainCount_;
          continue;
        }
        const int64_t gap = GapFor(key);
        if (gap < 0) return TPass::TooLate;
        if (!writing_ && !StartWriting()) return TPass::Failed;
        Insert(gap, key, record);
      }
      logical += block.Count;
    }
    if (!writing_ && !force) return TPass::InOrder;
    while (!window_.empty())
      if (!Evict()) return TPass::Failed;
    if (!writing_ && !StartWriting()) return TPass::Failed;  // forced: the whole file, turned
    // Late records as new as the newest of the chain go last.
    for (auto& [gap, lates] : gaps_)
      for (TLate& late : lates)
        if (!out_.Append(&late.Record, kRecordBytes)) return TPass::Failed;
    return TPass::Written;
  }

 private:
  struct TBlock {
    std::vector<TSampleRecord> Records = std::vector<TSampleRecord>(size_t(kBlockRecords));
    int64_t Physical = 0;  // where its first record is in the file
    int64_t Count = 0;
    std::vector<uint32_t> Chain;  // indexes of the chain's records in this block
    int64_t FirstChain = 0;       // the chain number of Chain[0], or of the next one when none
  };
  struct TLate {
    double Key;
    TSampleRecord Record;
  };

  TBlock& NewBlock() {
    if (spare_.empty()) {
      window_.emplace_back();
    } else {
      window_.push_back(std::move(spare_.back()));
      spare_.pop_back();
    }
    window_.back().Chain.clear();
    return window_.back();
  }

  double ChainKey(const TBlock& block, size_t j) const {
    return TimeKey(block.Records[block.Chain[j]].SampleTime);
  }

  // The place of a late record: the number of chain records with a time up to its own, so that
  // it follows those (the chain's first on equal times). -1 when that place was written already.
  int64_t GapFor(double key) const {
    for (const TBlock& block : window_) {
      if (block.Chain.empty() || !(ChainKey(block, block.Chain.size() - 1) > key)) continue;
      size_t lo = 0, hi = block.Chain.size();  // the first chain record newer than the key
      while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (ChainKey(block, mid) > key)
          hi = mid;
        else
          lo = mid + 1;
      }
      const int64_t gap = block.FirstChain + int64_t(lo);
      if (gap == evictedChain_ && evictedAny_ && evictedLastKey_ > key) return -1;
      return gap;
    }
    return chainCount_;  // after every chain record so far
  }

  // Records in one gap go by time, those of equal time in the order they came.
  void Insert(int64_t gap, double key, const TSampleRecord& record) {
    std::vector<TLate>& lates = gaps_[gap];
    auto at = std::upper_bound(lates.begin(), lates.end(), key,
                               [](double k, const TLate& late) { return k < late.Key; });
    lates.insert(at, TLate{key, record});
  }

  // The first late record: from now on a new file is written, beginning with the records that
  // already left the window (all of them the chain's, in order).
  bool StartWriting() {
    if (!out_.Create(temp_)) return false;
    writing_ = true;
    const int64_t firstRun = std::min(evictedLogical_, n_ - oldest_);
    if (!out_.AppendFrom(in_, oldest_, firstRun) ||
        !out_.AppendFrom(in_, 0, evictedLogical_ - firstRun))
      return false;
    in_.DropCached(oldest_, firstRun);
    in_.DropCached(0, evictedLogical_ - firstRun);
    return true;
  }

  // The oldest block leaves the window: nothing late can go into it any more.
  bool Evict() {
    TBlock& block = window_.front();
    if (writing_) {
      if (!Write(block)) return false;
      in_.DropCached(block.Physical, block.Count);
    }
    evictedLogical_ += block.Count;
    if (!block.Chain.empty()) {
      evictedAny_ = true;
      evictedLastKey_ = ChainKey(block, block.Chain.size() - 1);
    }
    evictedChain_ = block.FirstChain + int64_t(block.Chain.size());
    spare_.push_back(std::move(block));
    window_.pop_front();
    return true;
  }

  // Its chain records, each after the late records that go before it; runs of chain records
  // go on in one copy.
  bool Write(const TBlock& block) {
    const auto first = gaps_.lower_bound(block.FirstChain);
    auto gap = first;
    const TSampleRecord* run = nullptr;  // chain records not yet handed on
    size_t runLength = 0;
    const auto flushRun = [&] {
      const bool ok = runLength == 0 || out_.Append(run, runLength * kRecordBytes);
      runLength = 0;
      return ok;
    };
    for (size_t j = 0; j < block.Chain.size(); ++j) {
      if (gap != gaps_.end() && gap->first == block.FirstChain + int64_t(j)) {
        if (!flushRun()) return false;
        for (const TLate& late : gap->second)
          if (!out_.Append(&late.Record, kRecordBytes)) return false;
        ++gap;
      }
      const TSampleRecord* record = &block.Records[block.Chain[j]];
      if (runLength > 0 && run + runLength != record && !flushRun()) return false;
      if (runLength == 0) run = record;
      ++runLength;
    }
    if (!flushRun()) return false;
    gaps_.erase(first, gap);
    return true;
  }

  TRecordFile& in_;
  const int64_t n_, oldest_;
  TStreamWriter& out_;
  const QString temp_;
  const TCancelled& cancelled_;
  bool writing_ = false;

  std::deque<TBlock> window_;
  std::vector<TBlock> spare_;
  std::map<int64_t, std::vector<TLate>> gaps_;  // late records by the chain record they precede
  bool chainStarted_ = false;
  double chainLast_ = 0;
  int64_t chainCount_ = 0;
  int64_t evictedLogical_ = 0;
  int64_t evictedChain_ = 0;
  bool evictedAny_ = false;
  double evictedLastKey_ = 0;
};

// The records that break the time order, each marked by one bit of its logical index.
class TRest {
 public:
  explicit TRest(int64_t n)
      : marks_(size_t((n + 63) / 64)),
        cacheLimit_(size_t(n * 3 / int64_t(kRecordBytes))) {}  // 3 bytes a record of the file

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
  // Held in memory: the merge reads nothing of the file out of order.
  bool InMemory() const { return caching_; }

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
  explicit TBlockWriter(TStreamWriter& out) : out_(out) { buffer_.reserve(size_t(kBlockRecords)); }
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
    const bool ok = out_.Append(buffer_.data(), buffer_.size() * kRecordBytes);
    buffer_.clear();
    return ok;
  }

 private:
  TStreamWriter& out_;
  std::vector<TSampleRecord> buffer_;
};

// The general sort: one pass finds the late records, a second merges them in, whatever their
// number and however late they are.
TPass SortInTwoPasses(TRecordFile& in, int64_t n, int64_t oldest, TStreamWriter& out,
                      const QString& temp, bool force, const TCancelled& cancelled) {
  // Visits the file in logical order a block at a time: visit(first logical index, first
  // physical index, records, count).
  std::vector<TSampleRecord> block(size_t(std::min(n, kBlockRecords)));
  bool stopped = false;
  auto walk = [&](auto&& visit) {
    for (int64_t logical = 0; logical < n;) {
      if (cancelled && cancelled()) {
        stopped = true;
        return false;
      }
      const int64_t p = PhysicalIndex(logical, oldest, n);
      const int64_t run = std::min<int64_t>({kBlockRecords, n - logical, n - p});
      if (!in.ReadMany(p, run, block.data()) || !visit(logical, p, block.data(), run)) return false;
      logical += run;
    }
    return true;
  };
  const auto failed = [&] { return stopped ? TPass::Cancelled : TPass::Failed; };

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
    return failed();
  if (rest.Empty() && !force) return TPass::InOrder;
  rest.Sort();

  // The merge: while both have records the older one goes first, the chain's on equal times.
  if (!out.Create(temp)) return TPass::Failed;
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
  const bool merged = walk([&](int64_t logical, int64_t p, const TSampleRecord* r, int64_t count) {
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
    if (rest.InMemory()) in.DropCached(p, count);
    return readOk && written;
  });
  if (!merged) return failed();
  putRestBefore(std::numeric_limits<double>::infinity());
  return readOk && writer.Flush() ? TPass::Written : TPass::Failed;
}
}  // namespace

TSortOutcome SortRecordFile(const QString& path, bool force, const TCancelled& cancelled) {
  TSortOutcome outcome;
  QElapsedTimer elapsed;
  elapsed.start();
  const auto finish = [&](const QString& error) {
    outcome.Error = error;
    outcome.ElapsedMs = elapsed.elapsed();
    return outcome;
  };

  TRecordFile in;
  if (!in.OpenRead(path)) return finish(in.Error());
  in.AdviseSequential();
  int64_t oldest = 0;
  TDateTime oldestTime = 0;
  if (!LocateOldestRecord(in, &oldest, &oldestTime)) return finish(in.Error());
  outcome.Located = true;
  outcome.OldestBefore = outcome.Oldest = oldest;
  outcome.OldestTime = oldestTime;
  const int64_t n = std::max<int64_t>(0, in.Count());
  outcome.Count = n;

  const QString temp = path + ".sort";
  TStreamWriter out;
  TPass pass = TWindowSort(in, n, oldest, out, temp, cancelled).Run(force);
  // A record later than the window: the new file is begun again by the general sort.
  if (pass == TPass::TooLate) pass = SortInTwoPasses(in, n, oldest, out, temp, force, cancelled);

  if (pass == TPass::InOrder) {
    if (n > 0 && !in.ReadTime(PhysicalIndex(n - 1, oldest, n), &outcome.Newest))
      return finish(in.Error());
    return finish(QString());
  }
  // On the disk before it replaces the file: after a power cut the old file or the sorted one
  // is there whole, never an empty or partial one.
  const bool ok = pass == TPass::Written && out.Finish();
  const QString failure = pass == TPass::Cancelled ? kCancelled
                          : !in.Error().isEmpty()  ? in.Error()
                                                   : out.Error();
  out.Close();
  if (!ok ||
      ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
    QFile::remove(temp);
    return finish(failure.isEmpty() ? QString("cannot replace the file") : failure);
  }
  SyncFolderOf(path);
  // The replaced file is still open here; freeing a file of a gigabyte or more takes the file
  // system a second or two, which its last close pays. That close is left to a helper thread.
  in.CloseLater();
  outcome.Rewritten = true;
  outcome.Oldest = 0;
  TRecordFile sorted;
  if (n > 0 && (!sorted.OpenRead(path) || !sorted.ReadTime(0, &outcome.OldestTime) ||
                !sorted.ReadTime(n - 1, &outcome.Newest)))
    return finish(sorted.Error());
  return finish(QString());
}

bool CutRecordFile(const QString& path, int count, QString* error) {
  TRecordFile file;
  bool ok = file.OpenWrite(path);
  if (ok && file.Count() > count - 1) ok = file.Resize(count - 1);
  if (!ok && error) *error = file.Error();
  return ok;
}

TDateTime TKVRDevice::SortSampleFile(bool force, QString* error) {
  if (FileState == fsChecking) {
    if (error) *error = kSampleFileBeingChecked;
    return 0;
  }
  TOperatorPrompts* prompts = Host ? Host->Prompts : nullptr;
  if (prompts) prompts->SetBusyCursor(true);
  const TSortOutcome outcome = SortRecordFile(SampleFileName, force);
  TakeSortOutcome(outcome);
  if (error) *error = outcome.Error;
  if (prompts) prompts->SetBusyCursor(false);
  return outcome.ElapsedMs / kMsPerDay;
}

void TKVRDevice::TakeSortOutcome(const TSortOutcome& outcome) {
  TStorageMonitor* monitor = Monitor();
  if (outcome.Located) {
    FirstRecPos = int32_t(outcome.Oldest);
    FirstRecTime = outcome.OldestTime;
    if (monitor) monitor->AddLine("FirstRecPos = " + QString::number(outcome.OldestBefore));
  }
  ordered_ = outcome.Error.isEmpty();
  if (ordered_) {
    newest_ = outcome.Newest;
    if (outcome.Rewritten && monitor)
      monitor->AddLine("FirstRecPos => " + QString::number(FirstRecPos));
  }
  if (monitor)
    monitor->AddLine("File sorting has done in " +
                     LongTimeText(QTime::fromMSecsSinceStartOfDay(int(outcome.ElapsedMs))));
}

}  // namespace scopera
