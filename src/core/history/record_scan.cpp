#include "history/record_scan.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace scopera {

namespace {
constexpr int64_t kDownBlock = 1 << 20;   // read downwards a megabyte at a time
constexpr int64_t kUpBlock = 4 << 20;     // appended bytes taken in one look
constexpr int kFactsCap = 4096;           // a record's facts are in its first bytes
constexpr int64_t kChildStep = 16384;     // records looked at per step of a group's members
constexpr size_t kCatalogueLimit = 4096;  // devices or users a damaged file may name

// A device that stops answering gets a record at each poll, and none when it answers again: a
// run of its records in one state ends where the records stop coming at the pace of the polls.
// The pace is the longest gap of the run so far (a poll may write its records in a burst within
// a second, so the shortest gap says nothing of the polls); the run goes on up to two and a half of
// those, at least 5 s (the log's times are whole seconds) and at most a minute, and the second
// record of a run may come up to a minute after the first (a large plant polls a device less
// often).
constexpr int64_t kMostGapMs = 60000;
constexpr int64_t kLeastGapMs = 5000;
}  // namespace

std::shared_ptr<TRecordScan::TRun> TRecordScan::NewRun(const TRecordFacts& facts,
                                                       int64_t ordinal) {
  auto run = std::make_shared<TRun>();
  run->State = facts.State;
  run->Newest = run->Oldest = ordinal;
  run->NewestStamp = run->OldestStamp = facts.Stamp;
  run->Count = 1;
  return run;
}

bool TRecordScan::Continues(TRun& run, int64_t gap) {
  if (gap < 0) return false;    // the clock was put back: a new run
  if (gap < 1000) return true;  // the same second: one poll's burst tells nothing of the pace
  const int64_t limit = run.LongestGap < 0
                            ? kMostGapMs
                            : std::min(kMostGapMs, std::max(kLeastGapMs, run.LongestGap * 5 / 2));
  if (gap > limit) return false;
  run.LongestGap = std::max(run.LongestGap, gap);
  return true;
}

TRecordScan::TRecordScan(std::shared_ptr<const TByteSource> source,
                         std::shared_ptr<const TRecordFormat> format, TRecordFilter filter,
                         std::shared_ptr<TRecordMap> map, std::function<void()> notify)
    : source_(std::move(source)),
      format_(std::move(format)),
      filter_(std::move(filter)),
      map_(std::move(map)),
      notify_(std::move(notify)),
      folds_(format_->Folds()) {}

TRecordScan::~TRecordScan() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TRecordScan::Start() {
  thread_ = std::thread([this] { Main(); });
}

std::vector<TScanBatch> TRecordScan::TakeBatches() {
  notified_ = false;
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<TScanBatch> taken(std::make_move_iterator(batches_.begin()),
                                std::make_move_iterator(batches_.end()));
  batches_.clear();
  return taken;
}

void TRecordScan::RequestChildren(int request, int64_t newest, int64_t oldest) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back({request, {newest, oldest}});
  }
  wake_.notify_all();
}

void TRecordScan::CancelChildren(int request) {
  std::lock_guard<std::mutex> lock(mutex_);
  cancels_.push_back(request);
}

void TRecordScan::Fail(const QString& error) {
  batch_ = TScanBatch();
  batch_.Failed = true;
  batch_.Error = error;
  Publish(true);
}

void TRecordScan::Main() {
  QString error;
  reader_ = source_->Open(&error);
  if (!reader_) return Fail(error);
  const int64_t size = reader_->Size();
  if (size < 0) return Fail(QStringLiteral("size unknown"));
  const int recordSize = format_->RecordSize();
  scanEnd_ = recordSize > 0 ? size - size % recordSize : size;
  if (recordSize == 0 && scanEnd_ > 0) {
    char last = 0;
    if (reader_->Read(scanEnd_ - 1, &last, 1) != 1) return Fail(QStringLiteral("read error"));
    endsWithLine_ = last == '\n';
  }
  downAt_ = pendingEnd_ = upEnd_ = scanEnd_;
  lastSize_ = size;
  auto lastFollow = std::chrono::steady_clock::now();
  bool downDone = scanEnd_ == 0;
  if (downDone) Publish(true);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
      for (const auto& request : requests_) {
        TChildJob job;
        job.Request = request.first;
        job.Next = request.second.first;
        job.Floor = request.second.second;
        jobs_.push_back(std::move(job));
      }
      requests_.clear();
      for (int request : cancels_)
        jobs_.erase(
            std::remove_if(jobs_.begin(), jobs_.end(),
                           [request](const TChildJob& job) { return job.Request == request; }),
            jobs_.end());
      cancels_.clear();
    }
    bool busy = false;
    if (!downDone) {
      if (!(recordSize > 0 ? ScanDownFixed() : ScanDownStep()))
        return Fail(QStringLiteral("read error"));
      downDone = downAt_ == 0;
      busy = !downDone;
    }
    busy = RunChildJobs() || busy;
    const auto now = std::chrono::steady_clock::now();
    if (!busy || now - lastFollow >= std::chrono::milliseconds(kFollowMs)) {
      lastFollow = now;
      if (!Follow()) {
        batch_.Reset = true;
        Publish(true);
        return;
      }
    }
    Publish();
    if (!busy) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(kFollowMs),
                     [this] { return stop_ || !requests_.empty(); });
    }
  }
}

// Text: a record starts at each line start whose first byte does not continue the record
// before it, so the start of a record is known once the line before it has been seen.
bool TRecordScan::ScanDownStep() {
  const int64_t begin = std::max<int64_t>(0, downAt_ - kDownBlock);
  const int64_t n = downAt_ - begin;
  buffer_.resize(size_t(n));
  if (reader_->Read(begin, buffer_.data(), n) != n) return false;
  blockBegin_ = begin;
  blockEnd_ = downAt_;
  const char* data = buffer_.data();
  int64_t i = n;
  while (i > 0) {
    const void* lf = memrchr(data, '\n', size_t(i));
    if (!lf) break;
    const int64_t at = static_cast<const char*>(lf) - data;
    const int64_t lineStart = begin + at + 1;
    i = at;
    if (lineStart >= pendingEnd_) continue;  // the end of the file, after its last line end
    const char first = at + 1 < n ? data[at + 1] : laterFirst_;
    if (format_->Continues(first)) continue;
    TakeDown(lineStart, pendingEnd_, nullptr, 0);
    pendingEnd_ = lineStart;
  }
  if (begin == 0 && pendingEnd_ > 0) {
    TakeDown(0, pendingEnd_, nullptr, 0);
    pendingEnd_ = 0;
  }
  if (n > 0) laterFirst_ = data[0];
  downAt_ = begin;
  return true;
}

bool TRecordScan::ScanDownFixed() {
  const int size = format_->RecordSize();
  const int64_t records = std::max<int64_t>(1, kDownBlock / size);
  const int64_t begin = std::max<int64_t>(0, downAt_ - records * size);
  const int64_t n = downAt_ - begin;
  buffer_.resize(size_t(n));
  if (reader_->Read(begin, buffer_.data(), n) != n) return false;
  blockBegin_ = begin;
  blockEnd_ = downAt_;
  for (int64_t at = n - size; at >= 0; at -= size)
    TakeDown(begin + at, begin + at + size, buffer_.data() + at, size);
  downAt_ = begin;
  return true;
}

// The next older record. Its first bytes are in the block just read unless it reaches past it.
void TRecordScan::TakeDown(int64_t begin, int64_t end, const char* data, int size) {
  if (!data) {
    const int64_t want = std::min<int64_t>(end - begin, kFactsCap);
    if (begin >= blockBegin_ && begin + want <= blockEnd_) {
      data = buffer_.data() + (begin - blockBegin_);
      size = int(want);
    } else {
      head_.resize(size_t(want));
      size = int(std::max<int64_t>(0, reader_->Read(begin, head_.data(), want)));
      data = head_.data();
    }
  }
  map_->AddDown(begin, end);
  const int64_t ordinal = -downRecords_;
  ++downRecords_;
  TRecordFacts facts;
  format_->Facts(data, size, &facts);
  Note(facts);
  if (!filter_.Passes(facts)) {
    batch_.Down.push_back(false);
    return;
  }
  if (!folds_ || !facts.Foldable || facts.Device == kNoDevice) {
    batch_.Down.push_back(true);
    return;
  }
  std::shared_ptr<TRun>& back = back_[facts.Device];
  if (back && back->State == facts.State &&
      Continues(*back, StampMs(back->OldestStamp) - StampMs(facts.Stamp))) {
    back->Oldest = ordinal;
    back->OldestStamp = facts.Stamp;
    ++back->Count;
    if (!back->Dirty) {
      back->Dirty = true;
      dirty_.push_back(back);
    }
    batch_.Down.push_back(false);
    return;
  }
  auto run = NewRun(facts, ordinal);
  back = run;
  std::shared_ptr<TRun>& front = front_[facts.Device];
  if (!front) front = run;
  batch_.Down.push_back(true);
}

// Appended records, whole ones only: a text record is taken once its line end is there, and a
// record that may still get lines of its own (an alarm block) once the file has stopped growing
// after it or the next record has begun.
bool TRecordScan::Follow() {
  if (reader_->Replaced()) return false;
  const int64_t size = reader_->Size();
  if (size < 0 || size < upEnd_) return false;
  const bool grew = size != lastSize_;
  lastSize_ = size;
  if (size == upEnd_) return true;
  if (!endsWithLine_) return false;  // a last line without its end has been continued
  const int recordSize = format_->RecordSize();
  int64_t complete;
  if (recordSize > 0) {
    complete = upEnd_ + std::min(size - upEnd_, kUpBlock) / recordSize * recordSize;
  } else {
    const int64_t n = std::min(size - upEnd_, kUpBlock);
    buffer_.resize(size_t(n));
    if (reader_->Read(upEnd_, buffer_.data(), n) != n) return true;  // tried again next time
    const void* lf = memrchr(buffer_.data(), '\n', size_t(n));
    if (!lf) return true;
    complete = upEnd_ + (static_cast<const char*>(lf) - buffer_.data()) + 1;
  }
  if (complete <= upEnd_) return true;
  const bool holdLast = format_->MultiLine() && (grew || complete < size);
  std::vector<std::pair<std::pair<int64_t, int64_t>, std::string>> records;
  SplitRecords(*reader_, *format_, upEnd_, complete, kFactsCap,
               [&records](int64_t begin, int64_t end, const char* data, int n) {
                 records.push_back({{begin, end}, std::string(data, size_t(n))});
                 return true;
               });
  if (holdLast && !records.empty()) records.pop_back();
  for (const auto& record : records)
    TakeUp(record.first.first, record.first.second, record.second.data(),
           int(record.second.size()));
  return true;
}

void TRecordScan::TakeUp(int64_t begin, int64_t end, const char* data, int size) {
  map_->AddUp(begin, end);
  upEnd_ = end;
  ++upRecords_;
  const int64_t ordinal = upRecords_;
  TRecordFacts facts;
  format_->Facts(data, size, &facts);
  Note(facts);
  TAppended appended;
  appended.Shown = filter_.Passes(facts);
  if (appended.Shown && folds_ && facts.Foldable && facts.Device != kNoDevice) {
    std::shared_ptr<TRun>& front = front_[facts.Device];
    if (front && front->State == facts.State &&
        Continues(*front, StampMs(facts.Stamp) - StampMs(front->NewestStamp))) {
      appended.ContinuesGroup = true;
      appended.Continues = front->Newest;
      front->Newest = ordinal;
      front->NewestStamp = facts.Stamp;
      ++front->Count;
      if (!front->Dirty) {
        front->Dirty = true;
        dirty_.push_back(front);
      }
    } else {
      auto run = NewRun(facts, ordinal);
      front = run;
      std::shared_ptr<TRun>& back = back_[facts.Device];
      if (!back) back = run;
    }
  }
  batch_.Up.push_back(appended);
}

// The devices and users the filters offer.
void TRecordScan::Note(const TRecordFacts& facts) {
  if (facts.Device != kNoDevice && devicesSeen_.size() < kCatalogueLimit &&
      devicesSeen_.emplace(facts.Device, true).second)
    batch_.Devices.push_back({facts.Device, facts.DeviceName.Copy()});
  if (facts.User.Data && usersSeen_.size() < kCatalogueLimit) {
    const QByteArray user = facts.User.Copy();
    if (std::find(usersSeen_.begin(), usersSeen_.end(), user) == usersSeen_.end()) {
      usersSeen_.push_back(user);
      batch_.Users.push_back(user);
    }
  }
}

// The members of opened groups: the records of the group's device in the group's state between
// its newest and its oldest record. A group still being read downwards has no oldest yet; its
// members follow as it grows.
bool TRecordScan::RunChildJobs() {
  bool busy = false;
  for (TChildJob& job : jobs_) {
    auto floorOf = [&job] { return job.Run ? std::min(job.Floor, job.Run->Oldest) : job.Floor; };
    int64_t looked = 0;
    while (looked < kChildStep && job.Next >= floorOf()) {
      const int64_t floor = floorOf();
      TRecordMap::TRun run;
      if (!map_->RunOf(job.Next, &run)) {
        job.Done = true;  // not a record of the file: nothing to look at
        break;
      }
      std::vector<std::string> heads(size_t(run.Count));
      int64_t index = 0;
      SplitRecords(*reader_, *format_, run.Begin, run.End, kFactsCap,
                   [&](int64_t, int64_t, const char* data, int n) {
                     if (index >= run.Count) return false;
                     heads[size_t(index++)].assign(data, size_t(n));
                     return true;
                   });
      const int64_t low = std::max(run.First, floor);
      for (int64_t ordinal = std::min(job.Next, run.First + run.Count - 1); ordinal >= low;
           --ordinal) {
        const std::string& head = heads[size_t(ordinal - run.First)];
        TRecordFacts f;
        format_->Facts(head.data(), int(head.size()), &f);
        if (!job.Started) {
          job.Started = true;
          job.Device = f.Device;
          job.State = f.State;
          for (auto* runs : {&back_, &front_}) {
            auto found = runs->find(f.Device);
            if (found != runs->end() && found->second->Newest == ordinal) job.Run = found->second;
          }
        }
        job.Bits.push_back(filter_.Passes(f) && f.Foldable && f.Device == job.Device &&
                           f.State == job.State);
        ++looked;
      }
      job.Next = low - 1;
    }
    auto back = back_.find(job.Device);
    const bool open = job.Run && back != back_.end() && back->second == job.Run && downAt_ > 0;
    if (job.Next < floorOf() && !open) job.Done = true;
    if (!job.Done && job.Next >= floorOf()) busy = true;
    if (!job.Bits.empty() || job.Done) {
      TChildBits bits;
      bits.Request = job.Request;
      bits.Bits = std::move(job.Bits);
      bits.Done = job.Done;
      batch_.Children.push_back(std::move(bits));
      job.Bits.clear();
    }
  }
  jobs_.erase(
      std::remove_if(jobs_.begin(), jobs_.end(), [](const TChildJob& job) { return job.Done; }),
      jobs_.end());
  return busy;
}

void TRecordScan::Publish(bool force) {
  for (const std::shared_ptr<TRun>& run : dirty_) {
    run->Dirty = false;
    if (run->Count > 1)
      batch_.Groups.push_back({run->Newest, run->Oldest, run->OldestStamp, run->Count});
  }
  dirty_.clear();
  const bool empty = batch_.Down.empty() && batch_.Up.empty() && batch_.Groups.empty() &&
                     batch_.Children.empty() && batch_.Devices.empty() && batch_.Users.empty();
  if (empty && !force) return;
  batch_.BytesTotal = scanEnd_;
  batch_.BytesRead = scanEnd_ - downAt_;
  batch_.DownDone = downAt_ == 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batches_.push_back(std::move(batch_));
  }
  batch_ = TScanBatch();
  if (!notified_.exchange(true) && notify_) notify_();
}

}  // namespace scopera
