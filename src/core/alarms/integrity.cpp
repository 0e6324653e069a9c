#include "integrity.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <memory>

#include "platform/b64.h"
#include "platform/operator_prompts.h"
#include "platform/program_folder.h"
#include "platform/registry_store.h"
#include "platform/time_stamp.h"

namespace scopera {

namespace {
const QString kChecksumKey = "SOFTWARE\\KVR Scopera\\DAT";
const QString kHistoryKey = "SOFTWARE\\QMRB\\FC";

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

QString EventHistoryPath() { return SystemDir() + "XqRes.dll"; }

bool RecordEvent(const QString& text) {
  const QString data = B64(text);
  const QByteArray line = (B64(TimeStampText(Now())) + '@' + data).toLatin1() + "\r\n";
  QFile file(EventHistoryPath());
  bool written = file.open(QIODevice::WriteOnly | QIODevice::Append);
  written = written && file.write(line) == line.size() && file.flush();
  file.close();
  // The key is the copy that survives a deleted file, so it is written even when the file
  // could not be. Its value name is a time stamp of its own: two events in one millisecond
  // share it and the later one wins.
  TRegistryStore store;
  store.WriteString(kHistoryKey, B64(TimeStampText(Now())), data);
  return written;
}

bool TFirstRun::Check() {
  if (answer_ != kNotAsked) return answer_ == kYes;
  answer_ = kNo;
  TRegistryStore store;
  const QString path = EventHistoryPath();
  if (QFileInfo::exists(path) || store.KeyExists(kHistoryKey)) return false;
  // Either copy found on the next start means this computer has run the station before.
  store.CreateKey(kHistoryKey);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.close();
  answer_ = kYes;
  return true;
}

void ClearEventHistory(TOperatorPrompts& prompts) {
  QFile file(EventHistoryPath());
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.close();
  TRegistryStore().DeleteKey(kHistoryKey);
  prompts.ShowWarning(QStringLiteral("Historia została wyczyszczona"));
}

QStringList ReadEventHistory() {
  QStringList lines;
  QFile file(EventHistoryPath());
  if (!file.exists()) {
    const TRegistryStore store;
    if (!store.KeyExists(kHistoryKey)) return lines;
    lines.append(QStringLiteral("Plik historii został usunięty!"));
    for (const QString& name : store.ValueNames(kHistoryKey))
      lines.append(FromB64(name) + '\t' + FromB64(store.ReadString(kHistoryKey, name)));
    return lines;
  }
  if (!file.open(QIODevice::ReadOnly)) return lines;
  QList<QByteArray> raw = file.readAll().split('\n');
  if (!raw.isEmpty() && raw.last().isEmpty()) raw.removeLast();  // after the last line end
  for (QByteArray& line : raw) {
    if (line.endsWith('\r')) line.chop(1);
    const int at = line.indexOf('@');
    if (at < 0) {
      lines.append(QStringLiteral("Uszkodzone dane!"));
      continue;
    }
    // Latin-1 keeps every byte of a damaged line, so the decoder skips it as outside the
    // alphabet instead of seeing a replacement character.
    lines.append(FromB64(QString::fromLatin1(line.left(at))) + '\t' +
                 FromB64(QString::fromLatin1(line.mid(at + 1))));
  }
  return lines;
}

}  // namespace scopera
