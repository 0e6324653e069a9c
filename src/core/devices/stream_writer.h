#pragma once

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace scopera {

class TRecordFile;

// A new file written from its start to its end, in large blocks handed to a thread of its own, so
// that one block is written while the next is filled. Every few tens of megabytes the disk is
// told to start on what was written: it writes while the rest is made, and the final flush has
// little left to do. (Blocks written straight to the disk, O_DIRECT, went slower on the virtual
// disks measured: one request at a time, where the system's own writeback keeps several going.)
class TStreamWriter {
 public:
  TStreamWriter() = default;
  ~TStreamWriter();
  TStreamWriter(const TStreamWriter&) = delete;
  TStreamWriter& operator=(const TStreamWriter&) = delete;

  bool Create(const QString& path);  // emptied when present
  bool IsOpen() const { return fd_ >= 0; }
  bool Append(const void* data, size_t bytes);
  // Records of `source` from physical index `from` on, read straight into the blocks.
  bool AppendFrom(TRecordFile& source, int64_t from, int64_t count);
  // Everything written, the file at its exact size and flushed to the disk.
  bool Finish();
  // Stops the thread and closes the file, whatever was written.
  void Close();

  const QString& Error() const { return error_; }

 private:
  struct TBlock {
    char* Data = nullptr;
    size_t Size = 0;
  };
  bool Fail(int code);
  bool Hand();  // the current block to the thread; a free one becomes current
  bool NextBlock();
  void Run();

  int fd_ = -1;
  QString error_;
  std::vector<char*> memory_;
  TBlock current_;
  int64_t handed_ = 0;  // bytes handed to the thread so far

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TBlock> queue_;  // to be written, in order
  std::vector<char*> free_;
  bool stopping_ = false;
  bool writing_ = false;
  int failure_ = 0;      // errno of the thread's failed write
  int64_t offset_ = 0;   // where the thread writes next
  int64_t started_ = 0;  // what the disk was told to write so far
  std::thread thread_;
};

}  // namespace scopera
