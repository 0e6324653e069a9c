#include "devices/sample_work.h"

#include <QThreadPool>

namespace scopera {

namespace {
QThreadPool* OneThreadPool() {
  auto* pool = new QThreadPool;
  pool->setMaxThreadCount(1);
  return pool;
}

// Never destroyed: a pool waits for its jobs when it goes, and at the program's exit every device
// has closed its bond already.
QThreadPool& WholeFilePool() {
  static QThreadPool* pool = OneThreadPool();
  return *pool;
}

QThreadPool& QuickPool() {
  static QThreadPool* pool = OneThreadPool();
  return *pool;
}
}  // namespace

bool TWorkBond::Enter() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return false;
  ++running_;
  return true;
}

void TWorkBond::Leave() {
  const std::lock_guard<std::mutex> lock(mutex_);
  --running_;
  left_.notify_all();
}

void TWorkBond::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(context_, std::move(call), Qt::QueuedConnection);
}

void TWorkBond::Close() {
  std::unique_lock<std::mutex> lock(mutex_);
  closed_ = true;
  left_.wait(lock, [this] { return running_ == 0; });
}

void RunWholeFileWork(std::function<void()> job) {
  WholeFilePool().start(std::move(job));
}

void RunQuickFileWork(std::function<void()> job) {
  QuickPool().start(std::move(job));
}

}  // namespace scopera
