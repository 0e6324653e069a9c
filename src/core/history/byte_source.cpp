/*
 * Supplies the bytes of the history views and cuts them into records. A source is immutable and
 * can be shared, while each Open gives a reader of its own, over a file descriptor or a byte
 * array. Reads name their offset, so a reader keeps no position between calls. SplitRecords pulls
 * blocks from a reader and follows the format's rule, either a fixed record size or line starts.
 */
#include "history/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "history/record_format.h"

namespace scopera {

namespace {
class TFileReader : public TByteSource::TReader {
 public:
  // Takes over the descriptor and closes it in the destructor. The file's identity comes from the
  // descriptor, not the path, which may name another file by now.
  TFileReader(QByteArray path, int fd) : path_(std::move(path)), fd_(fd) {
    struct stat st {};
    if (fstat(fd_, &st) == 0) {
      device_ = st.st_dev;
      inode_ = st.st_ino;
    }
  }
  ~TFileReader() override { ::close(fd_); }

  int64_t Size() override {
    struct stat st {};
    return fstat(fd_, &st) == 0 ? int64_t(st.st_size) : -1;
  }

  int64_t Read(int64_t offset, char* into, int64_t length) override {
    int64_t done = 0;
    while (done < length) {
      // One pread may return less than asked, so the loop goes on until the length is reached or
      // the file ends. A signal's interruption is retried; a real error discards the partial
      // count.
      const ssize_t n = ::pread(fd_, into + done, size_t(length - done), off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += n;
    }
    return done;
  }

  // Device and inode together identify a file. A file renamed over the path is noticed; one
  // truncated or rewritten in place keeps its inode and is not.
  bool Replaced() override {
    struct stat st {};
    if (::stat(path_.constData(), &st) != 0) return true;
    return st.st_dev != device_ || st.st_ino != inode_;
  }

 private:
  QByteArray path_;
  int fd_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

class TFileSource : public TByteSource {
 public:
  explicit TFileSource(const QString& path) : path_(QFile::encodeName(path)) {}
  std::unique_ptr<TReader> Open(QString* error) const override {
    const int fd = ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
      return nullptr;
    }
    struct stat st {};
    // Opening a directory for reading succeeds, so the type is checked afterwards, on the open
    // descriptor. It must be closed here, as no reader owns it yet.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (error)
        *error = QString::fromLocal8Bit(std::strerror(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<TFileReader>(path_, fd);
  }

 private:
  QByteArray path_;
};

class TMemoryReader : public TByteSource::TReader {
 public:
  // QByteArray shares its data implicitly, so a reader costs no copy of the bytes.
  explicit TMemoryReader(QByteArray bytes) : bytes_(std::move(bytes)) {}
  int64_t Size() override { return bytes_.size(); }
  int64_t Read(int64_t offset, char* into, int64_t length) override {
    if (offset < 0) return -1;
    // With 10 bytes held, 5 asked for at offset 8 give 2, and at offset 12 the negative rest
    // becomes 0.
    const int64_t n = std::clamp<int64_t>(bytes_.size() - offset, 0, length);
    if (n > 0) std::memcpy(into, bytes_.constData() + offset, size_t(n));
    return n;
  }
  bool Replaced() override { return false; }

 private:
  QByteArray bytes_;
};

class TMemorySource : public TByteSource {
 public:
  explicit TMemorySource(QByteArray bytes) : bytes_(std::move(bytes)) {}
  std::unique_ptr<TReader> Open(QString*) const override {
    return std::make_unique<TMemoryReader>(bytes_);
  }

 private:
  QByteArray bytes_;
};

constexpr int64_t kBlock = 1 << 20;
}  // namespace

std::shared_ptr<const TByteSource> TByteSource::File(const QString& path) {
  return std::make_shared<TFileSource>(path);
}

std::shared_ptr<const TByteSource> TByteSource::Bytes(const QByteArray& bytes) {
  return std::make_shared<TMemorySource>(bytes);
}

// The data passed to `take` is valid only during the call, as the buffers are reused. A short read
// counts as an error, so `end` must not lie beyond the source. Stopping early returns true, like
// reaching the end.
bool SplitRecords(TByteSource::TReader& reader, const TRecordFormat& format, int64_t begin,
                  int64_t end, int cap, const TTakeRecord& take) {
  const int size = format.RecordSize();
  std::string block;
  if (size > 0) {
    // Whole records only; a torn tail is no record.
    const int64_t perBlock = std::max<int64_t>(1, kBlock / size);
    // With records of 32 bytes a block holds 32768 of them; a range of 100 bytes gives 3 and
    // leaves the last 4 out.
    for (int64_t at = begin; at + size <= end;) {
      const int64_t n = std::min(perBlock, (end - at) / size);
      block.resize(size_t(n * size));
      if (reader.Read(at, block.data(), n * size) != n * size) return false;
      for (int64_t i = 0; i < n; ++i) {
        if (!take(at + i * size, at + (i + 1) * size, block.data() + i * size, std::min(size, cap)))
          return true;
      }
      at += n * size;
    }
    return true;
  }
  // Lines: a record starts at `begin` and at every line start whose first byte does not
  // continue the record before it.
  std::string head;  // the first `cap` bytes of the record being read
  int64_t start = begin;
  // Kept across blocks: when a LF is the last byte of one block, the first byte of the next
  // decides whether a new record starts.
  bool lineStart = false;  // the next byte starts a line
  for (int64_t at = begin; at < end;) {
    const int64_t n = std::min(kBlock, end - at);
    block.resize(size_t(n));
    if (reader.Read(at, block.data(), n) != n) return false;
    for (int64_t i = 0; i < n;) {
      if (lineStart && at + i > start && !format.Continues(block[size_t(i)])) {
        if (!take(start, at + i, head.data(), int(head.size()))) return true;
        head.clear();
        start = at + i;
      }
      // Up to the end of this line, or of the block.
      const char* from = block.data() + i;
      const void* lf = std::memchr(from, '\n', size_t(n - i));
      const int64_t lineEnd = lf ? (static_cast<const char*>(lf) - block.data()) + 1 : n;
      // Only the copy stops at `cap`; the record's end still follows the real line ends.
      if (head.size() < size_t(cap))
        head.append(from, size_t(std::min<int64_t>(lineEnd - i, cap - int64_t(head.size()))));
      lineStart = lf != nullptr;
      i = lineEnd;
    }
    at += n;
  }
  // The last record has no following line to close it, so it is handed over here, with or without
  // a LF.
  if (start < end) take(start, end, head.data(), int(head.size()));
  return true;
}

}  // namespace scopera
