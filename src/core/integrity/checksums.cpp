#include "integrity/checksums.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "integrity/event_history.h"
#include "integrity/journal.h"
#include "platform/b64.h"
#include "platform/program_folder.h"
#include "platform/registry_store.h"

namespace scopera {

namespace {
const QString kChecksumKey = "SOFTWARE\\KVR Scopera\\DAT";

// Alarm.log and data.dsh may have to be read whole. A quarter megabyte per read keeps the
// system calls out of the cost and the block in the cache while zlib runs over it.
constexpr size_t kCrcBlock = 256 * 1024;

uint64_t wholeReads = 0;

// What tells a file as the station left it from one changed since: any write moves the size or
// the change time, a replaced file has another inode. The change time cannot be set back by
// hand as the modification time can.
struct TFileStamp {
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  int64_t MTimeNs = 0;
  int64_t CTimeNs = 0;

  static TFileStamp Of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size,
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
  }
  bool operator==(const TFileStamp& o) const {
    return Device == o.Device && Inode == o.Inode && Size == o.Size && MTimeNs == o.MTimeNs &&
           CTimeNs == o.CTimeNs;
  }
};

// The CRC of each guarded file as the station last saw or left it, by path. The station's
// file operations all run on the window's thread.
struct TKnownCrc {
  TFileStamp Stamp;
  uint32_t Crc = 0;
};
std::map<QString, TKnownCrc>& KnownCrcs() {
  static std::map<QString, TKnownCrc> known;
  return known;
}

std::optional<uint32_t> KnownCrcFor(const QString& path, const TFileStamp& stamp) {
  const auto it = KnownCrcs().find(path);
  if (it == KnownCrcs().end() || !(it->second.Stamp == stamp)) return std::nullopt;
  return it->second.Crc;
}

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// A write sets the modification and the change time to one value, the time of the current
// clock tick; a second write within that tick may leave both as they were. A file whose two
// times are one value not older than the tick now running may still change unseen: it is not
// remembered. (A file the station marked, below, has two different times and is safe.)
bool Settled(const struct stat& st) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return Nanoseconds(st.st_mtim) != Nanoseconds(st.st_ctim) ||
         Nanoseconds(st.st_mtim) < Nanoseconds(now);
}

// After the station's own write: the modification time is set a nanosecond before the one the
// write got, a time no later write can get, so every later write shows even within this tick.
bool MarkWritten(int fd, struct stat* st) {
  if (::fstat(fd, st) != 0) return false;
  timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = st->st_mtim;
  if (times[1].tv_nsec > 0) {
    --times[1].tv_nsec;
  } else {
    --times[1].tv_sec;
    times[1].tv_nsec = 999999999;
  }
  return ::futimens(fd, times) == 0 && ::fstat(fd, st) == 0;
}

// The whole file read now; what was read is remembered with the state the file had before the
// read, so a change during the read shows as a different file next time.
uint32_t ReadAndRemember(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
    KnownCrcs().erase(path);
    return 0;
  }
  const bool settled = Settled(st);
  const uint32_t crc = FileCrc32(path);
  if (settled)
    KnownCrcs()[path] = {TFileStamp::Of(st), crc};
  else
    KnownCrcs().erase(path);
  return crc;
}

// The CRC of the file as it is now, without a read when it is as the station left it.
uint32_t CurrentCrc(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
    KnownCrcs().erase(path);
    return 0;
  }
  if (const std::optional<uint32_t> known = KnownCrcFor(path, TFileStamp::Of(st))) return *known;
  return ReadAndRemember(path);
}

QString ChecksumText(uint32_t crc) { return B64(QString::asprintf("%08X", crc)); }

// Values (B64 name, B64 CRC text) in one write. They are rewritten after every alarm record;
// flushing the store to the disk each time would cost more than the record itself, and a value
// lost to a power cut shows as one false difference at the next check.
bool Store(const QList<std::pair<QString, QString>>& values) {
  TRegistryStore store;
  store.SetDurable(false);
  return store.WriteStrings(kChecksumKey, values);
}

bool Store(const QString& valueName, uint32_t crc) {
  return Store({{B64(valueName), ChecksumText(crc)}});
}

bool Matches(const TRegistryStore& store, const QString& valueName, uint32_t crc) {
  return store.KeyExists(kChecksumKey) &&
         store.ReadString(kChecksumKey, B64(valueName)) == ChecksumText(crc);
}

bool Matches(const QString& valueName, uint32_t crc) {
  return Matches(TRegistryStore(), valueName, crc);
}

void RecordIfDifferent(const QString& valueName, const QString& path, uint32_t crc) {
  if (!Matches(valueName, crc)) RecordEvent("Niepoprawny plik :" + path);
}

bool WriteAll(int fd, const char* data, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    size -= size_t(n);
    offset += n;
  }
  return true;
}

struct TDescriptor {
  explicit TDescriptor(int fd) : Fd(fd) {}
  ~TDescriptor() {
    if (Fd >= 0) ::close(Fd);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  operator int() const { return Fd; }
  const int Fd;
};

// Writes at `offset`, or after the last whole record when it is negative. The CRC stays known
// when the bytes went to the end of a file whose CRC was known (or that was empty).
bool WriteGuarded(const QString& path, const QByteArray& bytes, int64_t offset, int64_t recordSize,
                  bool ownerOnly, QString* error) {
  auto fail = [&] {
    *error = QString::fromLocal8Bit(std::strerror(errno));
    KnownCrcs().erase(path);
    return false;
  };
  const TDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                              ownerOnly ? 0600 : 0644));
  if (fd < 0) return fail();
  struct stat before {};
  if (::fstat(fd, &before) != 0) return fail();
  if (ownerOnly && (before.st_mode & 077) != 0) {
    if (::fchmod(fd, before.st_mode & 0700) != 0 || ::fstat(fd, &before) != 0) return fail();
  }
  std::optional<uint32_t> known = KnownCrcFor(path, TFileStamp::Of(before));
  if (before.st_size == 0) known = 0;
  const off_t at = offset >= 0 ? off_t(offset) : before.st_size / recordSize * recordSize;
  if (!WriteAll(fd, bytes.constData(), size_t(bytes.size()), at)) return fail();
  struct stat after {};
  if (!MarkWritten(fd, &after) || !known || at != before.st_size) {
    KnownCrcs().erase(path);  // read whole when its CRC is next wanted
    return true;
  }
  const uLong added = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.constData()),
                            uInt(bytes.size()));
  KnownCrcs()[path] = {TFileStamp::Of(after),
                       uint32_t(crc32_combine(*known, added, z_off_t(bytes.size())))};
  return true;
}
}  // namespace

uint32_t FileCrc32(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ++wholeReads;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  const std::unique_ptr<Bytef[]> block(new Bytef[kCrcBlock]);
  uLong crc = crc32(0L, Z_NULL, 0);
  for (;;) {
    const ssize_t n = ::read(fd, block.get(), kCrcBlock);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Unreadable counts as missing (a directory in the file's place, say): the stored
      // value of a real file then differs and the difference is recorded.
      crc = 0;
      break;
    }
    crc = crc32(crc, block.get(), uInt(n));
  }
  ::close(fd);
  return uint32_t(crc);
}

uint64_t WholeFileCrcReads() { return wholeReads; }

bool ChecksumStored(const QString& valueName) {
  const TRegistryStore store;
  return store.KeyExists(kChecksumKey) && store.ValueExists(kChecksumKey, B64(valueName));
}

bool StoreChecksum(const QString& valueName, const QString& path) {
  return Store(valueName, ReadAndRemember(path));
}

bool VerifyChecksum(const QString& valueName, const QString& path) {
  return Matches(valueName, ReadAndRemember(path));
}

void CheckBeforeWrite(const QString& valueName, const QString& path) {
  RecordIfDifferent(valueName, path, CurrentCrc(path));
}

void CheckBeforeWrite(const TGuardedFiles& files) {
  const TRegistryStore store;
  for (const auto& [path, valueName] : files)
    if (!Matches(store, valueName, CurrentCrc(path))) RecordEvent("Niepoprawny plik :" + path);
}

void CheckBeforeView(const QString& valueName, const QString& path) {
  RecordIfDifferent(valueName, path, ReadAndRemember(path));
}

bool StoreChecksumAfterWrite(const QString& valueName, const QString& path) {
  return Store(valueName, CurrentCrc(path));
}

bool StoreChecksumsAfterWrite(const TGuardedFiles& files) {
  QList<std::pair<QString, QString>> values;
  for (const auto& [path, valueName] : files)
    values.append({B64(valueName), ChecksumText(CurrentCrc(path))});
  return values.isEmpty() || Store(values);
}

bool TGuardedWrite::Append(const QString& path, const QByteArray& bytes, int64_t recordSize) {
  return WriteGuarded(path, bytes, -1, std::max<int64_t>(recordSize, 1), OwnerOnly, &Error);
}

bool TGuardedWrite::WriteAt(const QString& path, const QByteArray& bytes, int64_t offset) {
  return WriteGuarded(path, bytes, std::max<int64_t>(offset, 0), 1, OwnerOnly, &Error);
}

TGuardedFiles GuardedFiles() {
  const QString folder = ProgramFolder();
  return {{folder + "Alarm.log", "AHFCRC"},
          {folder + "data.dsh", "SAHFCRC"},
          {folder + "data.dsu", "UFCRC"},
          {folder + "data.dsl", "LHFCRC"},
          {TJournal::Path(), TJournal::ChecksumName()}};
}

void StoreAllChecksums() {
  for (const auto& [path, valueName] : GuardedFiles()) StoreChecksum(valueName, path);
}

}  // namespace scopera
