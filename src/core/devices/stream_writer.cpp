/*
 * Writes one file front to back with two threads: the caller fills a block while Run writes the
 * handed ones in order, each at offset_. Blocks circulate from free_ to current_ to queue_ and
 * back to free_, under mutex_, with changed_ signalling both directions. A write that fails in the
 * thread is kept in failure_ and comes back to the caller from Hand, NextBlock or Finish. The
 * order is Create, the appends, Finish, Close; Finish hands over the last block without taking
 * another, so no append may follow it.
 */
#include "devices/stream_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "devices/record_file.h"
#include "platform/durable_file.h"

namespace scopera {

namespace {
// Blocks of 4 MB, three of them: one filled, one written, one spare.
constexpr size_t kBlockBytes = size_t(4) << 20;
constexpr int kBlocks = 3;
constexpr size_t kAlign = 4096;
// The disk is told to start every 32 MB (less went slower, as did waiting for the range before).
constexpr int64_t kWritebackBytes = int64_t(32) << 20;
}  // namespace

TStreamWriter::~TStreamWriter() {
  Close();
}

bool TStreamWriter::Fail(int code) {
  error_ = QString::fromLocal8Bit(std::strerror(code));
  return false;
}

bool TStreamWriter::Create(const QString& path) {
  Close();
  error_.clear();
  const QByteArray name = QFile::encodeName(path);
  fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return Fail(errno);
  for (int i = 0; i < kBlocks; ++i) {
    void* block = nullptr;
    if (::posix_memalign(&block, kAlign, kBlockBytes) != 0) {
      // Frees the blocks obtained so far, which memory_ holds, and closes the descriptor.
      // posix_memalign returns its error instead of setting errno, hence the fixed code below.
      Close();
      return Fail(ENOMEM);
    }
    memory_.push_back(static_cast<char*>(block));
    free_.push_back(static_cast<char*>(block));
  }
  // Reset before the thread starts, so Run finds these values in place.
  stopping_ = false;
  failure_ = 0;
  offset_ = handed_ = started_ = 0;
  thread_ = std::thread([this] { Run(); });
  return NextBlock();
}

void TStreamWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // A stop alone does not end the loop while blocks are queued; Close empties the queue first,
    // so there it ends at once.
    if (queue_.empty()) return;
    const TBlock block = queue_.front();
    queue_.pop_front();
    // The block has left queue_ but is not in the file yet. Without this flag Finish would see an
    // empty queue and flush too early.
    writing_ = true;
    const int64_t at = offset_;
    // After a failure the later blocks are not written, only passed back to free_.
    const bool failed = failure_ != 0;
    lock.unlock();
    int code = 0;
    const size_t size = block.Size;
    // pwrite may take only part of a block: if 1048576 of 4194304 bytes went out, the next call
    // starts 1048576 further on in both block and file.
    for (size_t done = 0; !failed && done < size;) {
      const ssize_t n = ::pwrite(fd_, block.Data + done, size - done, off_t(at + int64_t(done)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        code = n == 0 ? ENOSPC : errno;
        break;
      }
      done += size_t(n);
    }
    const int64_t end = at + int64_t(size);
    // With full 4 MB blocks this first holds after the eighth, for bytes 0 to 33554432. Only this
    // thread uses started_ while it runs, so no lock is needed.
    if (!failed && code == 0 && end - started_ >= kWritebackBytes) {
      ::sync_file_range(fd_, off64_t(started_), off64_t(end - started_), SYNC_FILE_RANGE_WRITE);
      started_ = end;
    }
    lock.lock();
    // The first error is kept; a later one does not replace it.
    if (code && !failure_) failure_ = code;
    offset_ += int64_t(block.Size);
    free_.push_back(block.Data);
    writing_ = false;
    changed_.notify_all();
  }
}

// Waits while all three blocks are queued or being written, which keeps the caller from outrunning
// the disk. A failure wins even when a block is free.
bool TStreamWriter::NextBlock() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !free_.empty() || failure_ != 0; });
  if (failure_) return Fail(failure_);
  current_ = {free_.back(), 0};
  free_.pop_back();
  return true;
}

// Leaves current_ without a block, so the appending methods call NextBlock straight after it.
bool TStreamWriter::Hand() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failure_) return Fail(failure_);
    queue_.push_back(current_);
    handed_ += int64_t(current_.Size);
    current_ = {};
    changed_.notify_all();
  }
  return true;
}

bool TStreamWriter::Append(const void* data, size_t bytes) {
  const char* from = static_cast<const char*>(data);
  while (bytes > 0) {
    // A full block is handed over only when more bytes come, so one filled exactly at the end
    // waits for Finish.
    if (current_.Size == kBlockBytes && !(Hand() && NextBlock())) return false;
    const size_t take = std::min(bytes, kBlockBytes - current_.Size);
    std::memcpy(current_.Data + current_.Size, from, take);
    current_.Size += take;
    from += take;
    bytes -= take;
  }
  return true;
}

bool TStreamWriter::AppendFrom(TRecordFile& source, int64_t from, int64_t count) {
  constexpr size_t kRecord = TRecordFile::kRecordSize;
  while (count > 0) {
    if (current_.Size == kBlockBytes && !(Hand() && NextBlock())) return false;
    // Whole records read straight into the block; a record that does not fit goes through Append.
    const int64_t fit = int64_t((kBlockBytes - current_.Size) / kRecord);
    // With 152-byte records an empty block takes 27594 of them and has 16 bytes left; Append then
    // splits the next record, 16 bytes here and 136 in the following block.
    if (fit == 0) {
      TSampleRecord record;
      if (!source.Read(from, &record)) return Fail(source.ErrorCode());
      if (!Append(&record, sizeof record)) return false;
      ++from;
      --count;
      continue;
    }
    const int64_t run = std::min(fit, count);
    if (!source.ReadMany(from, run,
                         reinterpret_cast<TSampleRecord*>(current_.Data + current_.Size)))
      return Fail(source.ErrorCode());
    current_.Size += size_t(run) * kRecord;
    from += run;
    count -= run;
  }
  return true;
}

bool TStreamWriter::Finish() {
  if (fd_ < 0) return false;
  if (current_.Size > 0 && !Hand()) return false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return (queue_.empty() && !writing_) || failure_ != 0; });
    if (failure_) return Fail(failure_);
  }
  // The thread is idle by now, so the flush covers every block handed over.
  if (!SyncFile(fd_)) return Fail(errno);
  return true;
}

// Drops the blocks still queued, so a whole file needs Finish first. A second call finds nothing
// left to do.
void TStreamWriter::Close() {
  if (thread_.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      queue_.clear();
      changed_.notify_all();
    }
    // Joined outside the lock, which Run needs to finish its block, and before the descriptor and
    // the memory it uses are released.
    thread_.join();
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  for (char* block : memory_) std::free(block);
  memory_.clear();
  free_.clear();
  queue_.clear();
  current_ = {};
}

}  // namespace scopera
