// The sample file of a device: a circular store of TSampleRecord, its index, the reads of the
// chart and the table, the sort and the cut.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "devices/device.h"
#include "devices/device_host.h"
#include "devices/device_views.h"
#include "devices/record_file.h"
#include "devices/sample_sort.h"
#include "devices/sample_stamp.h"
#include "devices/sample_work.h"
#include "devices/storage_monitor.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/operator_prompts.h"

namespace scopera {

namespace {
constexpr int64_t kDefaultFileSize = 10485760;
constexpr int kAppendAttempts = 3;
constexpr int kMonitorLines = 50;
// An operation waits this long for another one of the same device to finish; they never hold
// the file across a wait of their own, so a longer wait means something is stuck.
constexpr int kTurnWaitMs = 10000;
// The stamp is renewed at least this often while samples are written (and at every turn of the
// write position), so after a crash only a few minutes of records are read.
constexpr qint64 kStampRenewMs = 3 * 60 * 1000;
// Samples waiting for a checked file take at most this much memory (600 KB a device).
constexpr size_t kMaxHeldSamples = 4096;
}  // namespace

const QString kSampleFileBeingChecked = "sample file is being checked";

TStorageMonitor* TKVRDevice::Monitor() const {
  return Host ? Host->StorageMonitor : nullptr;
}

void TKVRDevice::LogSampleFile(const QString& text) const {
  if (Host) Host->LogError(SampleFileName + ": " + text);
}

// Operations take turns through FileState; a file that was never opened has nothing to give,
// and one being checked gives nothing until the check ends.
bool TKVRDevice::AcquireFile(uint8_t state, bool acceptClosed) {
  if (FileState == fsClosed && !acceptClosed) return false;
  const auto free = [&] { return FileState == fsIdle || (acceptClosed && FileState == fsClosed); };
  if (!PumpUntil([&] { return free() || FileState == fsChecking; }, kTurnWaitMs)) {
    LogSampleFile("still busy, operation skipped");
    return false;
  }
  if (!free()) return false;
  FileState = state;
  return true;
}

// ---- the stamp ----------------------------------------------------------------------------

// None (Size -1) when the file cannot be read. The oldest record's time is read from the file:
// FirstRecTime of a file that has not wrapped yet is the time it was opened.
TSampleStamp TKVRDevice::CurrentStamp() const {
  TSampleStamp stamp = TSampleStamp::OfFile(SampleFileName);
  stamp.HasPosition = true;
  stamp.Count = RecCount;
  stamp.FirstPos = FirstRecPos;
  stamp.Limit = Host ? Host->FileSize : kDefaultFileSize;
  stamp.Newest = newest_;
  stamp.Taken = Now();
  TRecordFile file;
  if (RecCount > 0 && !(file.OpenRead(SampleFileName) && file.ReadTime(FirstRecPos, &stamp.Oldest)))
    stamp.Size = -1;
  return stamp;
}

void TKVRDevice::RemoveStamp() {
  ++stampGeneration_;
  if (!SampleFileName.isEmpty()) TSampleStamp::Remove(SampleFileName);
}

// The file is flushed on another thread first: the stamp vouches for what is on the disk, and a
// flush can take the disk a while when it is busy.
void TKVRDevice::RenewStamp() {
  if (!ordered_ || FileState == fsChecking || FileState == fsClosed || openFailed_) return;
  if (stampRenewing_) {
    stampAgain_ = true;
    return;
  }
  const TSampleStamp stamp = CurrentStamp();
  if (stamp.Size < 0) return;
  stampRenewing_ = true;
  stampAge_.start();
  RunQuickFileWork([this, bond = bond_, stamp, generation = stampGeneration_,
                    path = SampleFileName] {
    if (!bond->Enter()) return;
    TRecordFile file;
    const bool flushed = file.OpenRead(path) && file.Sync();
    bond->Post([this, stamp, generation, flushed] { StampFlushed(stamp, generation, flushed); });
    bond->Leave();
  });
}

void TKVRDevice::StampFlushed(const TSampleStamp& stamp, uint64_t generation, bool flushed) {
  stampRenewing_ = false;
  if (!flushed) {
    // A stamp older than the records on the disk would vouch for them unread.
    RemoveStamp();
    if (!stampFailing_)
      LogSampleFile("not flushed to the disk; it will be read whole at its next open");
    stampFailing_ = true;
    return;
  }
  stampFailing_ = false;
  if (generation == stampGeneration_ && ordered_ && !stamp.Write(SampleFileName)) RemoveStamp();
  if (stampAgain_) {
    stampAgain_ = false;
    RenewStamp();
  }
}

// At a clean stop: the file stands as the stamp says, and the next open reads nothing.
void TKVRDevice::WriteStampNow() {
  if (!ordered_) {
    RemoveStamp();
    return;
  }
  TRecordFile file;
  const TSampleStamp stamp = CurrentStamp();
  if (stamp.Size < 0 || !file.OpenRead(SampleFileName) || !file.Sync() ||
      !stamp.Write(SampleFileName))
    RemoveStamp();
}

// ---- opening ------------------------------------------------------------------------------

// Trusted as it is when it stands as the station left it; otherwise only the records written
// since the stamp are read. False when the file must be read whole.
bool TKVRDevice::TrustFromStamp(TRecordFile& file) {
  const std::optional<TSampleStamp> stamp = TSampleStamp::Read(SampleFileName);
  if (!stamp) return false;
  const TSampleStamp now = TSampleStamp::OfFile(SampleFileName);
  if (stamp->SameFileAs(now)) {
    openCheck_ = TOpenCheck::Unchanged;
    LocateFirstRecord(file);
    return true;
  }
  if (stamp->Inode != now.Inode || !stamp->HasPosition) return false;
  const TShortCheck check = CheckSinceStamp(file, *stamp);
  openCheck_ = TOpenCheck::Short;
  openRecordsRead_ = check.RecordsRead;
  TStorageMonitor* monitor = Monitor();
  if (!check.InOrder) {
    if (monitor) monitor->AddLine("Read whole: " + check.Why);
    return false;
  }
  if (monitor)
    monitor->AddLine(QString("Checked from its stamp: %1 record(s) written since, %2 read")
                         .arg(check.Written)
                         .arg(check.RecordsRead));
  FirstRecPos = int32_t(check.Oldest);
  if (!file.ReadTime(check.Oldest, &FirstRecTime)) LocateFirstRecord(file);
  return true;
}

void TKVRDevice::OpenSampleFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  CallOffFileWork();
  if (!AcquireFile(fsClosed, true)) return;
  FirstRecTime = Now();
  FirstRecPos = 0;
  SampleFileName = path;
  openCheck_ = TOpenCheck::None;
  openRecordsRead_ = 0;
  // What a sort cut off by a crash left behind; the file itself is whole.
  QFile::remove(path + ".sort");
  bool readWhole = false;
  bool force = false;
  TRecordFile file;
  if (Host && Host->NoMonitoringData) {
    // The one case in which an existing file is emptied: the operator asked for it.
    if (!file.Create(path)) LogSampleFile(file.Error());
    RecCount = 0;
    ordered_ = true;
  } else if (file.OpenRead(path)) {
    RecCount = int32_t(std::max<int64_t>(0, file.Count()));
    ordered_ = true;
    if (RecCount > 1) {
      force = Host && Host->MainCfg().ReadBool("ForceSort", path, false);
      readWhole = force || !TrustFromStamp(file);
    }
  } else if (file.ErrorCode() == ENOENT) {
    // Created without truncation: a file that appeared meanwhile keeps what it holds.
    if (!file.OpenWrite(path)) LogSampleFile(file.Error());
    RecCount = 0;
    ordered_ = true;
  } else {
    // There but not readable now (its rights, a disk error, too many open files): months of
    // samples must not give way to an empty file. The device records nothing until the file
    // opens; each due sample tries again.
    if (!openFailed_)
      LogSampleFile("cannot be opened, no samples are recorded until it opens: " + file.Error());
    openFailed_ = true;
    RecCount = 0;
    FileState = fsClosed;
    return;
  }
  if (openFailed_) LogSampleFile("opened again, samples are recorded");
  openFailed_ = false;
  file.Close();
  if (!readWhole) return FinishOpen();

  // Nothing vouches for its order until it is read whole.
  RemoveStamp();
  openCheck_ = TOpenCheck::Whole;
  openRecordsRead_ = RecCount;
  if (Host && RecCount > Host->SyncCheckRecords) return StartFileWork(force, 0);
  QString error;
  SortSampleFile(force, &error);
  // Not known to be in order: no stamp, so the next open checks it again. The sort located the
  // oldest record before it failed.
  if (!error.isEmpty()) LogSampleFile(error);
  FinishOpen();
}

// The newest record is known, the stamp renewed, and the file is free for every operation.
void TKVRDevice::FinishOpen() {
  ReadNewest();
  FileState = fsIdle;
  WriteHeldSamples();  // of a check that a new open called off
  RenewStamp();
}

void TKVRDevice::ReadNewest() {
  newest_ = 0;
  TRecordFile file;
  if (RecCount > 0 && file.OpenRead(SampleFileName))
    file.ReadTime(PhysicalIndex(RecCount - 1, FirstRecPos, RecCount), &newest_);
}

// ---- whole-file work ----------------------------------------------------------------------

void TKVRDevice::NewWorkBond() {
  workContext_ = std::make_unique<QObject>();
  bond_ = std::make_shared<TWorkBond>(workContext_.get());
}

// A job still running for this device is cancelled and waited for; what it would have told the
// device is dropped with the old context. The file is left whole by a cancelled sort.
void TKVRDevice::CallOffFileWork() {
  bond_->Close();
  NewWorkBond();
  stampRenewing_ = false;
  stampAgain_ = false;
  if (workRunning_) {
    workRunning_ = false;
    LogSampleFile("its check was called off");
  }
  if (FileState == fsChecking) FileState = fsIdle;
}

void TKVRDevice::StartFileWork(bool force, int keep, std::function<void(const QString&)> done,
                               bool release) {
  RemoveStamp();
  FileState = fsChecking;
  workRunning_ = true;
  if (!holding_.isValid() || held_.empty()) holding_.start();
  if (Views) Views->ShowFileCheck(true);
  RunWholeFileWork([this, bond = bond_, path = SampleFileName, force, keep, done, release] {
    if (!bond->Enter()) return;
    const TSortOutcome outcome = SortRecordFile(path, force, [&bond] { return bond->Cancelled(); });
    QString cutError;
    int64_t count = outcome.Count;
    if (outcome.Error.isEmpty() && keep > 0 && count > keep - 1) {
      if (CutRecordFile(path, keep, &cutError)) count = keep - 1;
    }
    bond->Post([this, outcome, cutError, count, done, release] {
      FinishFileWork(outcome, cutError, count, done, release);
    });
    bond->Leave();
  });
}

void TKVRDevice::FinishFileWork(const TSortOutcome& outcome, const QString& cutError, int64_t count,
                                const std::function<void(const QString&)>& done, bool release) {
  workRunning_ = false;
  TakeSortOutcome(outcome);
  RecCount = int32_t(count);
  const QString error = !outcome.Error.isEmpty() ? outcome.Error : cutError;
  if (!error.isEmpty() || count < outcome.Count) {
    // Cut (or not, after a failure): the first records stay; they are the oldest ones only when
    // the oldest was the first.
    if (!cutError.isEmpty() || FirstRecPos != 0) ordered_ = false;
    LocateFirstRecord();
    ReadNewest();
  }
  // Not known to be in order: no stamp, so the next open checks it again.
  if (!error.isEmpty()) LogSampleFile(error);
  if (done) done(error);
  if (release) ReleaseFile();
}

void TKVRDevice::ReleaseFile() {
  if (FileState != fsChecking || workRunning_) return;
  FileState = fsIdle;
  WriteHeldSamples();
  if (Views) Views->ShowFileCheck(false);
  RenewStamp();
}

// Due while the file is checked: kept in memory for a while and written when the check ends.
void TKVRDevice::HoldSample() {
  const int limitMs = Host ? Host->SampleHoldMs : 0;
  if (holding_.elapsed() >= limitMs || held_.size() >= kMaxHeldSamples) {
    if (heldSkipped_++ == 0)
      LogSampleFile(QString("still being checked after %1 s, samples are skipped until it ends")
                        .arg(holding_.elapsed() / 1000));
    return;
  }
  held_.push_back(Sample);
}

void TKVRDevice::WriteHeldSamples() {
  if (heldSkipped_ > 0)
    LogSampleFile(QString("%1 sample(s) skipped while it was checked").arg(heldSkipped_));
  heldSkipped_ = 0;
  if (held_.empty()) return;
  TRecordFile file;
  QString error;
  size_t written = 0;
  int64_t position;
  while (written < held_.size() && WriteSample(file, held_[written], &position, &error)) ++written;
  if (written < held_.size())
    LogSampleFile(QString("%1 sample(s) taken while it was checked not written: %2")
                      .arg(held_.size() - written)
                      .arg(error));
  if (TStorageMonitor* monitor = Monitor())
    monitor->AddLine(QString("%1 sample(s) written after the check").arg(written));
  held_.clear();
}

// ---- appending ----------------------------------------------------------------------------

bool TKVRDevice::WriteSample(TRecordFile& file, const TSampleRecord& record, int64_t* position,
                             QString* error) {
  if (!file.IsOpen() && !file.OpenWrite(SampleFileName)) {
    *error = file.Error();
    return false;
  }
  const int64_t n = file.Count();
  const int64_t limit = Host ? Host->FileSize : kDefaultFileSize;
  int64_t at = n;
  int64_t firstPos = FirstRecPos;
  TDateTime firstTime = FirstRecTime;
  if (n > 0 && n >= limit) {
    at = firstPos < n ? firstPos : 0;
    firstPos = at + 1 < n ? at + 1 : 0;
    if (!file.ReadTime(firstPos, &firstTime)) {
      *error = file.Error();
      return false;
    }
  }
  if (TStorageMonitor* monitor = Monitor()) {
    monitor->Clear();
    monitor->AddLine("First Rec => " + QString::number(firstPos));
    monitor->AddLine("Writing " + QString::number(at));
  }
  if (!file.Write(at, record)) {
    *error = file.Error();
    return false;
  }
  // The index moves only once the record is on disk.
  FirstRecPos = int32_t(firstPos);
  FirstRecTime = firstTime;
  RecCount = int32_t(file.Count());
  const bool wasOrdered = ordered_;
  if (RecCount > 1 && !(record.SampleTime > newest_)) ordered_ = false;
  // A wrapped file whose limit was raised grows at its physical end, behind the oldest
  // records: the newest one no longer follows the rest in logical order.
  if (at == n && firstPos > 0) ordered_ = false;
  newest_ = record.SampleTime;
  // Out of order from now on: no stamp may vouch for the file any more.
  if (wasOrdered && !ordered_) RemoveStamp();
  *position = at;
  return true;
}

// A disk that is full or gone must not freeze the station: a few attempts, then the sample is
// skipped, the failure reported once, and the next due sample tries again.
void TKVRDevice::AppendSample() {
  if (Now() < NextSaveTime) return;
  if (openFailed_) {
    OpenSampleFile(SampleFileName);
    if (openFailed_) {
      NextSaveTime = Now() + (Host ? Host->SavePeriod : kOneSecond);
      return;
    }
  }
  if (FileState == fsChecking) {
    HoldSample();
    NextSaveTime = Now() + (Host ? Host->SavePeriod : kOneSecond);
    if (Host && Host->OnSampleRecorded) Host->OnSampleRecorded(this);
    return;
  }
  if (!AcquireFile(fsAppend, false)) return;
  QString error;
  bool written = false;
  int64_t position = -1;
  for (int attempt = 0; attempt < kAppendAttempts && !written; ++attempt) {
    TRecordFile file;
    written = WriteSample(file, Sample, &position, &error);
  }
  if (written && appendFailing_) LogSampleFile("samples are written again");
  if (!written && !appendFailing_) LogSampleFile("sample not written: " + error);
  appendFailing_ = !written;
  NextSaveTime = Now() + (Host ? Host->SavePeriod : kOneSecond);
  FileState = fsIdle;
  // The stamp follows every few minutes, and whenever the next record goes to the file's start.
  const bool turning = written && position == RecCount - 1 && FirstRecPos == 0 &&
                       RecCount >= (Host ? Host->FileSize : kDefaultFileSize);
  if (written && (turning || !stampAge_.isValid() || stampAge_.elapsed() >= kStampRenewMs))
    RenewStamp();
  if (written && Host && Host->OnSampleRecorded) Host->OnSampleRecorded(this);
}

void TKVRDevice::LocateFirstRecord() {
  TRecordFile file;
  if (file.OpenRead(SampleFileName))
    LocateFirstRecord(file);
  else
    FirstRecPos = 0;
}

bool TKVRDevice::LocateFirstRecord(TRecordFile& file) {
  int64_t position = 0;
  TDateTime time = FirstRecTime;
  const bool ok = LocateOldestRecord(file, &position, &time);
  FirstRecPos = int32_t(position);
  FirstRecTime = time;
  return ok;
}

TSampleRead TKVRDevice::ReadSamplesByTime(TDateTime start, TDateTime end, TDateTime step) {
  TSampleRead read;
  if (!AcquireFile(fsSearch, false)) {
    read.Error = FileState == fsChecking ? kSampleFileBeingChecked : "sample file not available";
    return read;
  }
  int iterations = 0;
  TRecordFile file;
  if (!file.OpenRead(SampleFileName)) {
    read.Error = file.Error();
  } else {
    const int64_t n = file.Count();
    const int64_t first = FirstRecPos < n ? FirstRecPos : 0;
    auto readAt = [&](int64_t logical, TSampleRecord* record) {
      ++iterations;
      return file.Read(PhysicalIndex(logical, first, n), record);
    };
    TSampleRecord newest;  // where every search ends at the latest
    bool haveNewest = false;
    // The first record at or after `target` from `lo` on, or the newest one when there is none.
    // Samples lie about a save period apart, so a guess by interpolation is mostly right and
    // its neighbour confirms it; every third probe bisects, so a file with gaps still costs no
    // more than a few bisections.
    auto search = [&](int64_t lo, TDateTime tBefore, TDateTime target, TSampleRecord* found,
                      int64_t* index) {
      if (!haveNewest && !readAt(n - 1, &newest)) return false;
      haveNewest = true;
      *found = newest;
      *index = n - 1;
      if (!(TimeKey(newest.SampleTime) >= target)) return true;
      int64_t a = lo - 1, b = n - 1;
      TDateTime ta = tBefore, tb = newest.SampleTime;
      enum { kGuess, kNeighbour, kHalve } probe = kGuess;
      bool lastAbove = true;
      TSampleRecord record;
      while (b - a > 1) {
        int64_t m = a + (b - a) / 2;
        if (probe == kGuess && std::isfinite(ta) && std::isfinite(tb) && tb > ta) {
          const double at = a + (target - ta) / (tb - ta) * double(b - a);
          m = std::clamp<int64_t>(int64_t(std::ceil(at)), a + 1, b - 1);
        } else if (probe == kNeighbour) {
          m = lastAbove ? b - 1 : a + 1;
        }
        probe = probe == kGuess ? kNeighbour : probe == kNeighbour ? kHalve : kGuess;
        if (!readAt(m, &record)) return false;
        lastAbove = TimeKey(record.SampleTime) >= target;
        if (lastAbove) {
          b = m;
          tb = record.SampleTime;
          *found = record;
          *index = m;
        } else {
          a = m;
          ta = record.SampleTime;
        }
      }
      return true;
    };

    int64_t c = 0;
    TDateTime target = start;
    TSampleRecord slot;
    bool slotHoldsC = false;  // after a search, the record at c is the one just found
    while (c < n - 1) {
      if (!slotHoldsC && !file.Read(PhysicalIndex(c, first, n), &slot)) {
        read.Error = file.Error();
        break;
      }
      slotHoldsC = false;
      if (TimeKey(slot.SampleTime) >= target) {
        if (read.FirstIndex < 0) read.FirstIndex = int(c);
        read.Samples.push_back(slot);
        // The window ends here too, not only after a search: a short window over a long file
        // must not take in every record up to the file's end.
        if (slot.SampleTime >= end) break;
        ++c;
        target = slot.SampleTime + step;
        continue;
      }
      int64_t k;
      if (!search(c + 1, slot.SampleTime, target, &slot, &k)) {
        read.Error = file.Error();
        break;
      }
      read.Samples.push_back(slot);
      // Past the end of the file the result ends with its last record, though it is older
      // than the target.
      if (!(TimeKey(slot.SampleTime) >= target)) break;
      if (read.FirstIndex < 0) read.FirstIndex = int(k);
      if (slot.SampleTime >= end) break;
      target = slot.SampleTime + step;
      c = k;
      slotHoldsC = true;
    }
    file.Close();
  }
  LocateFirstRecord();
  FileState = fsIdle;
  if (TStorageMonitor* monitor = Monitor()) {
    while (monitor->LineCount() > kMonitorLines) monitor->RemoveFirst();
    monitor->AddLine(QString::asprintf("%d element(s) has been found in %d iteration(s)",
                                       int(read.Samples.size()), iterations));
  }
  return read;
}

TSampleRead TKVRDevice::ReadSampleRange(int first, int last) {
  TSampleRead read;
  first = std::max(first, 0);
  last = std::min(last, int(RecCount));
  if (!AcquireFile(fsRangeRead, false)) {
    read.Error = FileState == fsChecking ? kSampleFileBeingChecked : "sample file not available";
    return read;
  }
  TRecordFile file;
  if (!file.OpenRead(SampleFileName)) {
    read.Error = file.Error();
  } else if (last > first) {
    const int64_t n = std::min<int64_t>(file.Count(), RecCount);
    last = int(std::min<int64_t>(last, n));
    const int64_t oldest = FirstRecPos < n ? FirstRecPos : 0;
    read.Samples.resize(size_t(std::max(0, last - first)));
    // At most two runs of the file: up to its physical end, then from its start.
    int64_t done = 0;
    while (done < int64_t(read.Samples.size())) {
      const int64_t p = PhysicalIndex(first + done, oldest, n);
      const int64_t run = std::min<int64_t>(int64_t(read.Samples.size()) - done, n - p);
      if (!file.ReadMany(p, run, read.Samples.data() + done)) {
        read.Error = file.Error();
        read.Samples.resize(size_t(done));
        break;
      }
      done += run;
    }
  }
  if (!read.Samples.empty()) read.FirstIndex = first;
  FileState = fsIdle;
  return read;
}

bool TKVRDevice::TruncateSampleFile(int count, QString* error) {
  if (count <= 0) return true;
  if (FileState == fsChecking) {
    if (error) *error = kSampleFileBeingChecked;
    return false;
  }
  const bool wasInOrder = FirstRecPos == 0;
  RemoveStamp();
  const bool ok = CutRecordFile(SampleFileName, count, error);
  TRecordFile file;
  if (file.OpenRead(SampleFileName)) RecCount = int32_t(std::max<int64_t>(0, file.Count()));
  LocateFirstRecord();
  // The records kept are the oldest ones in time order only when the oldest was the first.
  ordered_ = ordered_ && wasInOrder;
  if (ordered_ && RecCount > 0) file.ReadTime(RecCount - 1, &newest_);
  RenewStamp();
  return ok;
}

}  // namespace scopera
