#include "integrity/checksums.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <memory>

#include "integrity/event_history.h"
#include "platform/b64.h"
#include "platform/registry_store.h"

namespace scopera {

namespace {
const QString kChecksumKey = "SOFTWARE\\KVR Scopera\\DAT";

// Alarm.log and data.dsh are read whole four times per alarm and grow without bound. A quarter
// megabyte per read keeps the system calls out of the cost and the block in the cache while
// zlib runs over it.
constexpr size_t kCrcBlock = 256 * 1024;

QString ChecksumText(const QString& path) {
  return B64(QString::asprintf("%08X", FileCrc32(path)));
}
}  // namespace

uint32_t FileCrc32(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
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

bool StoreChecksum(const QString& valueName, const QString& path) {
  TRegistryStore store;
  return store.WriteString(kChecksumKey, B64(valueName), ChecksumText(path));
}

bool VerifyChecksum(const QString& valueName, const QString& path) {
  const TRegistryStore store;
  if (!store.KeyExists(kChecksumKey)) return false;
  return store.ReadString(kChecksumKey, B64(valueName)) == ChecksumText(path);
}

void CheckBeforeWrite(const QString& valueName, const QString& path) {
  if (!VerifyChecksum(valueName, path)) RecordEvent("Niepoprawny plik :" + path);
}

}  // namespace scopera
