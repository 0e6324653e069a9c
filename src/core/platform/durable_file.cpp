/*
 * Flushes files and folders to disk through one replaceable function pointer, shared by the whole
 * process.
 */
#include "durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace scopera {

namespace {
TSyncFunction syncFunction = ::fsync;

int Sync(int fd) {
  int result;
  // A signal can interrupt the flush before it is done; other errors go back to the caller.
  do {
    result = syncFunction(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}
}  // namespace

TSyncFunction SetSyncFunction(TSyncFunction function) {
  const TSyncFunction previous = syncFunction;
  // Null puts fsync back, so the pointer can always be called.
  syncFunction = function ? function : ::fsync;
  return previous;
}

bool SyncFile(int fd) {
  return fd >= 0 && Sync(fd) == 0;
}

bool SyncFolderOf(const QString& path) {
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = Sync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace scopera
