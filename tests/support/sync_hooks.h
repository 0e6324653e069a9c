#pragma once

#include <unistd.h>

#include <QString>
#include <QStringList>
#include <cerrno>
#include <condition_variable>
#include <mutex>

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

// While it lives, the flush of a sort's new file (".sort") waits until Open is called: the sort
// stays in the middle of its work, on its own thread, for as long as a test needs. Every other
// flush is done at once.
class GatedSync {
 public:
  GatedSync() : previous_(SetSyncFunction(&Sync)) {
    const std::lock_guard<std::mutex> lock(Gate().Mutex);
    Gate().Open = false;
    Gate().Waiting = 0;
  }
  ~GatedSync() {
    Open();
    SetSyncFunction(previous_);
  }
  GatedSync(const GatedSync&) = delete;
  GatedSync& operator=(const GatedSync&) = delete;

  void Open() {
    const std::lock_guard<std::mutex> lock(Gate().Mutex);
    Gate().Open = true;
    Gate().Changed.notify_all();
  }
  // A sort is held at its flush.
  bool Holding() const {
    const std::lock_guard<std::mutex> lock(Gate().Mutex);
    return Gate().Waiting > 0;
  }

 private:
  struct TGate {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Open = true;
    int Waiting = 0;
  };
  static TGate& Gate() {
    static TGate gate;
    return gate;
  }
  static int Sync(int fd) {
    char target[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    if (n > 0 && QByteArray(target, int(n)).endsWith(".sort")) {
      std::unique_lock<std::mutex> lock(Gate().Mutex);
      ++Gate().Waiting;
      Gate().Changed.wait(lock, [] { return Gate().Open; });
      --Gate().Waiting;
    }
    return ::fsync(fd);
  }
  TSyncFunction previous_;
};

}  // namespace scopera::testing
