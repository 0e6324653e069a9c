#pragma once

#include <unistd.h>

#include <QString>
#include <QStringList>
#include <cerrno>

#include "platform/durable_file.h"

namespace scopera::testing {

// While it lives, every flush to the disk fails as a disk that gives up would.
class FailingSync {
 public:
  FailingSync() : previous_(SetSyncFunction(&Fail)) {}
  ~FailingSync() { SetSyncFunction(previous_); }
  FailingSync(const FailingSync&) = delete;
  FailingSync& operator=(const FailingSync&) = delete;

 private:
  static int Fail(int) {
    errno = EIO;
    return -1;
  }
  TSyncFunction previous_;
};

// While it lives, every flush is done and the path of what was flushed, as it was named at that
// moment, is recorded: a file flushed before its rename shows under its temporary name.
class RecordingSync {
 public:
  RecordingSync() : previous_(SetSyncFunction(&Record)) { Paths().clear(); }
  ~RecordingSync() { SetSyncFunction(previous_); }
  RecordingSync(const RecordingSync&) = delete;
  RecordingSync& operator=(const RecordingSync&) = delete;

  static QStringList& Paths() {
    static QStringList paths;
    return paths;
  }

 private:
  static int Record(int fd) {
    char target[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    Paths().append(n > 0 ? QString::fromLocal8Bit(target, int(n)) : QString());
    return ::fsync(fd);
  }
  TSyncFunction previous_;
};

}  // namespace scopera::testing
