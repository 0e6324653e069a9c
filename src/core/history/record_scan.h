#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "history/byte_source.h"
#include "history/record_format.h"
#include "history/record_map.h"

namespace scopera {

// A run of records of one device in one state, known by its newest record.
struct TGroupUpdate {
  int64_t Newest = 0;
  int64_t Oldest = 0;
  TStamp OldestStamp = 0;
  int64_t Count = 0;
};

// A record appended while the view is open: shown or not, and whether it continues the run of
// the group whose newest record it was (that group's row moves to the top).
struct TAppended {
  bool Shown = false;
  int64_t Continues = 0;  // the group's former newest ordinal; 0 for none (0 is never one)
  bool ContinuesGroup = false;
};

// The members of an opened group, found from its newest record downwards.
struct TChildBits {
  int Request = 0;
  std::vector<bool> Bits;
  bool Done = false;
};

// What the reading thread found since its last report, in the order it found it.
struct TScanBatch {
  bool Failed = false;  // the file could not be opened or read
  QString Error;
  bool Reset = false;      // the file was replaced or cut short: it is to be read anew
  std::vector<bool> Down;  // records read from the end downwards, shown or not
  bool DownDone = false;
  int64_t BytesTotal = 0;  // of the part that was there at the start
  int64_t BytesRead = 0;
  std::vector<TAppended> Up;
  std::vector<TGroupUpdate> Groups;  // after Up: by the groups' newest records as they now are
  std::vector<TChildBits> Children;
  std::vector<std::pair<int32_t, QByteArray>> Devices;  // newly seen, with the name read
  std::vector<QByteArray> Users;
};

// Reads a file of records on a thread of its own: first from its end downwards (so the newest
// records are there at once), then whatever is appended to it, keeping the record map up to
// date and reporting batches. Runs of records of one device in one state are folded as they are
// read. The window's thread takes the batches (TakeBatches) when told that there are some.
class TRecordScan {
 public:
  TRecordScan(std::shared_ptr<const TByteSource> source,
              std::shared_ptr<const TRecordFormat> format, TRecordFilter filter,
              std::shared_ptr<TRecordMap> map, std::function<void()> notify);
  ~TRecordScan();  // stops the thread
  TRecordScan(const TRecordScan&) = delete;
  TRecordScan& operator=(const TRecordScan&) = delete;

  void Start();
  std::vector<TScanBatch> TakeBatches();
  // The members of the group whose newest record is `newest` and whose oldest is `oldest` (as
  // far as known), reported as TChildBits of `request`.
  void RequestChildren(int request, int64_t newest, int64_t oldest);
  void CancelChildren(int request);
  // How often the file is looked at for appended records.
  static constexpr int kFollowMs = 500;

 private:
  struct TRun {
    uint64_t State = 0;
    int64_t Newest = 0;
    int64_t Oldest = 0;
    TStamp NewestStamp = 0;
    TStamp OldestStamp = 0;
    int64_t Count = 0;
    int64_t LongestGap = -1;  // ms between two of its records; -1 while it has one record
    bool Dirty = false;
  };
  // A run of the one record at ordinal.
  static std::shared_ptr<TRun> NewRun(const TRecordFacts& facts, int64_t ordinal);
  // Whether a record `gap` ms before or after the run continues it (see the .cpp).
  static bool Continues(TRun& run, int64_t gap);
  struct TChildJob {
    int Request = 0;
    int64_t Next = 0;   // the next ordinal to look at, downwards
    int64_t Floor = 0;  // the group's oldest as asked for
    int32_t Device = kNoDevice;
    uint64_t State = 0;
    bool Started = false;
    bool Done = false;
    std::shared_ptr<TRun> Run;  // while the group is still read downwards
    std::vector<bool> Bits;
  };

  void Main();
  bool ScanDownStep();
  bool ScanDownFixed();
  void TakeDown(int64_t begin, int64_t end, const char* data, int size);
  bool Follow();
  void TakeUp(int64_t begin, int64_t end, const char* data, int size);
  void Note(const TRecordFacts& facts);
  bool RunChildJobs();
  void Publish(bool force = false);
  void Fail(const QString& error);

  std::shared_ptr<const TByteSource> source_;
  std::shared_ptr<const TRecordFormat> format_;
  const TRecordFilter filter_;
  std::shared_ptr<TRecordMap> map_;
  std::function<void()> notify_;
  const bool folds_;

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::deque<TScanBatch> batches_;
  std::vector<std::pair<int, std::pair<int64_t, int64_t>>> requests_;
  std::vector<int> cancels_;
  std::atomic<bool> notified_{false};

  // The reading thread's own state.
  std::unique_ptr<TByteSource::TReader> reader_;
  TScanBatch batch_;
  int64_t scanEnd_ = 0;       // the file's end when reading began
  bool endsWithLine_ = true;  // the part read downwards ends with a line end
  int64_t downAt_ = 0;        // reading downwards has reached this place
  int64_t pendingEnd_ = 0;    // the end of the record whose start is still to be found
  char laterFirst_ = 0;       // the first byte after the block being read
  int64_t downRecords_ = 0;
  int64_t upEnd_ = 0;  // appended records are taken up to here
  int64_t upRecords_ = 0;
  int64_t lastSize_ = -1;
  std::string buffer_;
  int64_t blockBegin_ = 0;  // buffer_ holds [blockBegin_, blockEnd_) of the file
  int64_t blockEnd_ = 0;
  std::string head_;
  std::unordered_map<int32_t, std::shared_ptr<TRun>> front_;  // each device's newest run
  std::unordered_map<int32_t, std::shared_ptr<TRun>> back_;   // its oldest run read so far
  std::vector<std::shared_ptr<TRun>> dirty_;
  std::unordered_map<int32_t, bool> devicesSeen_;
  std::vector<QByteArray> usersSeen_;
  std::vector<TChildJob> jobs_;
};

}  // namespace scopera
