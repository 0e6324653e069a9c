// The sample file of a device: a circular store of TSampleRecord, its index, the reads of the
// chart and the table, the sort and the cut.

#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "devices/device.h"
#include "devices/device_host.h"
#include "devices/record_file.h"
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

// How the station last left a sample file, kept beside it ("device_5.irm.state"). When the file
// still has that size, time and inode, nobody changed it and it needs no walk to be trusted.
struct TFileStamp {
  int64_t Size = -1;
  int64_t MTimeNs = 0;
  uint64_t Inode = 0;

  static TFileStamp Of(const QString& path) {
    TFileStamp stamp;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return stamp;
    stamp.Size = st.st_size;
    stamp.MTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.Inode = st.st_ino;
    return stamp;
  }
  QByteArray Text() const {
    return QString("ordered %1 %2 %3\n").arg(Size).arg(MTimeNs).arg(Inode).toLatin1();
  }
  bool operator==(const TFileStamp& o) const {
    return Size == o.Size && MTimeNs == o.MTimeNs && Inode == o.Inode;
  }
};

QString StampPath(const QString& sampleFile) {
  return sampleFile + ".state";
}

}  // namespace

TStorageMonitor* TKVRDevice::Monitor() const {
  return Host ? Host->StorageMonitor : nullptr;
}

void TKVRDevice::LogSampleFile(const QString& text) const {
  if (Host) Host->LogError(SampleFileName + ": " + text);
}

// Operations take turns through FileState; a file that was never opened has nothing to give.
bool TKVRDevice::AcquireFile(uint8_t state, bool acceptClosed) {
  if (FileState == fsClosed && !acceptClosed) return false;
  if (!PumpUntil([&] { return FileState == fsIdle || (acceptClosed && FileState == fsClosed); },
                 kTurnWaitMs)) {
    LogSampleFile("still busy, operation skipped");
    return false;
  }
  FileState = state;
  return true;
}

bool TKVRDevice::StampMatchesFile() const {
  QFile file(StampPath(SampleFileName));
  if (!file.open(QIODevice::ReadOnly)) return false;
  return file.read(128) == TFileStamp::Of(SampleFileName).Text();
}

void TKVRDevice::SaveStamp() {
  const QString path = StampPath(SampleFileName);
  if (!ordered_) {
    QFile::remove(path);
    return;
  }
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    file.write(TFileStamp::Of(SampleFileName).Text());
}

void TKVRDevice::OpenSampleFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (!AcquireFile(fsClosed, true)) return;
  FirstRecTime = Now();
  FirstRecPos = 0;
  SampleFileName = path;
  TRecordFile file;
  if (Host && Host->NoMonitoringData) {
    // The one case in which an existing file is emptied: the operator asked for it.
    if (!file.Create(path)) LogSampleFile(file.Error());
    RecCount = 0;
    ordered_ = true;
  } else if (file.OpenRead(path)) {
    RecCount = int32_t(std::max<int64_t>(0, file.Count()));
    file.Close();
    ordered_ = true;
    if (RecCount > 1) {
      const bool force = Host && Host->MainCfg().ReadBool("ForceSort", path, false);
      if (!force && StampMatchesFile()) {
        LocateFirstRecord();  // left ordered by the station and unchanged since
      } else {
        QString error;
        SortSampleFile(force, &error);
        if (!error.isEmpty()) {
          // Not known to be in order: no stamp, so the next open checks it again. The sort
          // located the oldest record before it failed.
          LogSampleFile(error);
          ordered_ = false;
        }
      }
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
  newest_ = 0;
  if (RecCount > 0 && file.OpenRead(path))
    file.ReadTime(PhysicalIndex(RecCount - 1, FirstRecPos, RecCount), &newest_);
  file.Close();
  SaveStamp();
  FileState = fsIdle;
}

bool TKVRDevice::WriteSample(TRecordFile& file, QString* error) {
  if (!file.OpenWrite(SampleFileName)) {
    *error = file.Error();
    return false;
  }
  const int64_t n = file.Count();
  const int64_t limit = Host ? Host->FileSize : kDefaultFileSize;
  int64_t position = n;
  int64_t firstPos = FirstRecPos;
  TDateTime firstTime = FirstRecTime;
  if (n > 0 && n >= limit) {
    position = firstPos < n ? firstPos : 0;
    firstPos = position + 1 < n ? position + 1 : 0;
    if (!file.ReadTime(firstPos, &firstTime)) {
      *error = file.Error();
      return false;
    }
  }
  if (TStorageMonitor* monitor = Monitor()) {
    monitor->Clear();
    monitor->AddLine("First Rec => " + QString::number(firstPos));
    monitor->AddLine("Writing " + QString::number(position));
  }
  if (!file.Write(position, Sample)) {
    *error = file.Error();
    return false;
  }
  // The index moves only once the record is on disk.
  FirstRecPos = int32_t(firstPos);
  FirstRecTime = firstTime;
  RecCount = int32_t(file.Count());
  if (RecCount > 1 && !(Sample.SampleTime > newest_)) ordered_ = false;
  // A wrapped file whose limit was raised grows at its physical end, behind the oldest
  // records: the newest one no longer follows the rest in logical order.
  if (position == n && firstPos > 0) ordered_ = false;
  newest_ = Sample.SampleTime;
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
  if (!AcquireFile(fsAppend, false)) return;
  QString error;
  bool written = false;
  for (int attempt = 0; attempt < kAppendAttempts && !written; ++attempt) {
    TRecordFile file;
    written = WriteSample(file, &error);
  }
  if (written && appendFailing_) LogSampleFile("samples are written again");
  if (!written && !appendFailing_) LogSampleFile("sample not written: " + error);
  appendFailing_ = !written;
  NextSaveTime = Now() + (Host ? Host->SavePeriod : kOneSecond);
  FileState = fsIdle;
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
  const int64_t n = file.Count();
  if (n <= 0) {
    FirstRecPos = 0;
    return n == 0;
  }
  int64_t lo = 0, hi = n - 1;
  TDateTime tLo, tHi;
  if (!file.ReadTime(lo, &tLo) || !file.ReadTime(hi, &tHi)) return false;
  // Times compare as the sort orders them: a damaged (NaN) time before any other.
  if (TimeKey(tLo) <= TimeKey(tHi)) {  // not wrapped
    FirstRecPos = 0;
    FirstRecTime = tLo;
    return true;
  }
  while (hi - lo > 1) {
    const int64_t mid = (lo + hi) / 2;
    TDateTime t;
    if (!file.ReadTime(mid, &t)) return false;
    if (TimeKey(t) < TimeKey(tLo)) {
      hi = mid;
      tHi = t;
    } else {
      lo = mid;  // newer than the oldest candidate, or not a time at all: look further on
      tLo = t;
    }
  }
  FirstRecPos = int32_t(hi);
  FirstRecTime = tHi;
  return true;
}

TSampleRead TKVRDevice::ReadSamplesByTime(TDateTime start, TDateTime end, TDateTime step) {
  TSampleRead read;
  if (!AcquireFile(fsSearch, false)) {
    read.Error = "sample file not available";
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
    read.Error = "sample file not available";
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
  TRecordFile file;
  const bool wasInOrder = FirstRecPos == 0;
  bool ok = file.OpenWrite(SampleFileName);
  // The records kept are the first count - 1: one place stays free for the next sample.
  if (ok && file.Count() > count - 1) ok = file.Resize(count - 1);
  if (ok) RecCount = int32_t(file.Count());
  if (!ok && error) *error = file.Error();
  file.Close();
  LocateFirstRecord();
  ordered_ = ordered_ && wasInOrder;
  SaveStamp();
  return ok;
}

}  // namespace scopera
