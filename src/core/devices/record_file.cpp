/*
 * Reads and writes fixed-size sample records by index, through a descriptor and positioned I/O, so
 * no file position is shared between calls. Transfers go through TransferAll, which leaves the
 * reason of a failure in errno; Fail then stores it for the caller. LocateOldestRecord builds on
 * Count and ReadTime to find where a circular file begins.
 */
#include "record_file.h"

#include <QFile>

#include "platform/durable_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scopera {

namespace {
constexpr size_t kTimeOffset = offsetof(TSampleRecord, SampleTime);

// Positioned I/O until done; a short transfer is an error (end of file on reading).
bool TransferAll(bool write, int fd, char* data, size_t size, off_t offset) {
  // One call may move fewer bytes than asked, so data, size and offset advance together until
  // nothing is left.
  while (size > 0) {
    const ssize_t n = write ? ::pwrite(fd, data, size, offset) : ::pread(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A transfer of zero bytes sets no errno, so one is chosen here for Fail to report.
      if (n == 0) errno = write ? ENOSPC : EIO;
      return false;
    }
    data += n;
    size -= size_t(n);
    offset += n;
  }
  return true;
}
}  // namespace

// Must run before any other call can change errno. It returns false so that callers can end with
// "return Fail()" or "|| Fail()".
bool TRecordFile::Fail() {
  errorCode_ = errno;
  error_ = QString::fromLocal8Bit(std::strerror(errno));
  return false;
}

// Only a regular file holds records: a folder or a pipe in its place is an error (a pipe would
// otherwise block the open until someone writes to it).
bool TRecordFile::Open(const QString& path, int flags) {
  // Lets an object be opened again without leaking the descriptor it held.
  Close();
  fd_ = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd_ < 0) return Fail();
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && !S_ISREG(st.st_mode)) {
    Close();
    // Set after Close, because ::close may overwrite errno.
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return Fail();
  }
  return true;
}

bool TRecordFile::OpenRead(const QString& path) { return Open(path, O_RDONLY); }
// Keeps the records already in the file, whereas Create empties it.
bool TRecordFile::OpenWrite(const QString& path) { return Open(path, O_RDWR | O_CREAT); }
bool TRecordFile::Create(const QString& path) { return Open(path, O_RDWR | O_CREAT | O_TRUNC); }

void TRecordFile::CloseLater() {
  if (fd_ < 0) return;
  // The thread gets its own copy of the descriptor, and fd_ is cleared at once: a slow close does
  // not hold the caller, and Close cannot close the same number twice.
  std::thread([fd = fd_] { ::close(fd); }).detach();
  fd_ = -1;
}

void TRecordFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int64_t TRecordFile::Count() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  // The division drops an incomplete record at the end: two and a half records count as 2. No open
  // file gives -1, which is distinct from an empty one.
  return int64_t(st.st_size) / kRecordSize;
}

bool TRecordFile::Read(int64_t index, TSampleRecord* record) { return ReadMany(index, 1, record); }

// The caller provides room for count records. A range past the end of the file fails, though the
// buffer may by then be partly filled.
bool TRecordFile::ReadMany(int64_t index, int64_t count, TSampleRecord* records) {
  return TransferAll(false, fd_, reinterpret_cast<char*>(records), size_t(count) * kRecordSize,
                     off_t(index) * kRecordSize) ||
         Fail();
}

bool TRecordFile::ReadTime(int64_t index, TDateTime* time) {
  return TransferAll(false, fd_, reinterpret_cast<char*>(time), sizeof *time,
                     off_t(index) * kRecordSize + off_t(kTimeOffset)) ||
         Fail();
}

bool TRecordFile::Write(int64_t index, const TSampleRecord& record) {
  return WriteMany(index, 1, &record);
}

bool TRecordFile::WriteMany(int64_t index, int64_t count, const TSampleRecord* records) {
  // The cast only fits the pointer type TransferAll shares between both directions; when writing,
  // it just reads from the data.
  return TransferAll(true, fd_, const_cast<char*>(reinterpret_cast<const char*>(records)),
                     size_t(count) * kRecordSize, off_t(index) * kRecordSize) ||
         Fail();
}

bool TRecordFile::Sync() { return SyncFile(fd_) || Fail(); }

void TRecordFile::AdviseSequential() {
  if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void TRecordFile::DropCached(int64_t index, int64_t count) {
  constexpr off_t kPiece = off_t(2) << 20;
  if (fd_ < 0 || count <= 0) return;
  const off_t end = off_t(index + count) * kRecordSize;
  // Rounds the start down to a 2 MiB boundary: byte 5 MiB becomes 4 MiB, so a piece that the
  // preceding range ended in is covered again.
  const off_t start = off_t(index) * kRecordSize / kPiece * kPiece;
  ::posix_fadvise(fd_, start, end - start, POSIX_FADV_DONTNEED);
}

bool TRecordFile::Resize(int64_t records) {
  return ::ftruncate(fd_, off_t(records) * kRecordSize) == 0 || Fail();
}

// Expects times in order with at most one drop, where the newest record meets the oldest. An empty
// file gives position 0 and leaves time untouched.
bool LocateOldestRecord(TRecordFile& file, int64_t* position, TDateTime* time) {
  const int64_t n = file.Count();
  if (n <= 0) {
    *position = 0;
    return n == 0;
  }
  int64_t lo = 0, hi = n - 1;
  TDateTime tLo, tHi;
  if (!file.ReadTime(lo, &tLo) || !file.ReadTime(hi, &tHi)) return false;
  // Times compare as the sort orders them: a damaged (NaN) time before any other.
  if (TimeKey(tLo) <= TimeKey(tHi)) {  // not wrapped
    *position = 0;
    *time = tLo;
    return true;
  }
  // The time at lo stays later than the time at hi, so the drop lies between them. With times 50
  // 60 70 10 20 30 40, mid 3 (10) moves hi, mids 1 and 2 move lo, and hi ends at 3, the oldest.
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
  *position = hi;
  *time = tHi;
  return true;
}

}  // namespace scopera
