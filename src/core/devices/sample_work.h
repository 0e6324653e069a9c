#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace scopera {

// What ties a device to the work it has handed to other threads. A job enters before it starts
// and leaves when it ends; it asks Cancelled between steps; what it has to tell the device it
// posts to the device's thread. Closing (the device goes, or calls its work off) stops every job
// from entering, makes running ones cancelled and waits until none runs, so nothing a job
// posts can reach a device that is gone.
class TWorkBond {
 public:
  // `context` lives on the device's thread, as long as the bond may post to it.
  explicit TWorkBond(QObject* context) : context_(context) {}

  bool Enter();
  void Leave();
  bool Cancelled() const { return closed_; }
  // Between Enter and Leave: `call` runs on the device's thread, unless the context goes first.
  void Post(std::function<void()> call);
  void Close();

 private:
  QObject* context_;
  std::mutex mutex_;
  std::condition_variable left_;
  int running_ = 0;
  std::atomic<bool> closed_{false};
};

// Whole-file work on sample files (sorts, cuts), one file at a time in the order asked: the disk
// does one long job best, and a second one at once would only slow the first.
void RunWholeFileWork(std::function<void()> job);
// Short work (flushing a file before its stamp is renewed), never queued behind a sort.
void RunQuickFileWork(std::function<void()> job);

}  // namespace scopera
