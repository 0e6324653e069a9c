#pragma once

#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "notify/notify_event.h"

namespace scopera {

// One message for one recipient: the events of a burst, kept until the message is sent or given
// up. Times are the wall clock in milliseconds since 1970, so they mean the same after a
// restart.
struct TQueueEntry {
  QString Id;  // the message's Message-ID and the hook's "id": the same through every attempt
  int RecipientId = 0;
  QString Recipient;    // how the logs named the recipient when the entry was made
  qint64 OpenedMs = 0;  // the first event came
  qint64 CloseMs = 0;   // the burst takes events until then
  int Attempts = 0;
  qint64 NextMs = 0;  // no attempt before
  std::vector<TNotifyEvent> Events;
};

// The messages waiting to go, in a small file of the program folder (notify.queue, JSON) that is
// written anew after every change, on the disk before it replaces the old one: what the queue
// held survives a restart, a crash and a power cut, and a message sent is taken out at once, so
// that it is not sent again. Each recipient's messages go in the order they were made: only the
// oldest is tried, and the others wait behind it. Not thread-safe: one sender owns it.
class TNotifyQueue {
 public:
  static constexpr const char* kFormat = "scopera-notify-queue";

  explicit TNotifyQueue(QString path);

  const QString& Path() const { return path_; }
  // Reads the file. A missing file is an empty queue. A file that cannot be read is left
  // alone and nothing is written over it (false); a damaged one is moved aside to
  // "<path>.damaged" and the queue starts empty (true, with `note` saying so).
  bool Load(QString* note);
  bool Save(QString* error = nullptr);

  // The file was left by a station that did not stop (a crash, a power cut): it said "running".
  bool UncleanEnd() const { return uncleanEnd_; }
  // Written with every save; true while the station runs.
  void SetRunning(bool running) { running_ = running; }

  // The times: a burst's quiet time and its longest life, and the longest pause between two
  // attempts. A time further ahead than these (the clock was set back) counts as now.
  void SetTimes(int burstMs, int burstMaxMs, int maxPauseMs);

  // Adds the event to the recipient's open burst, or opens one. A burst closes when it has had
  // no new event for the burst time, so that a plant-wide power dip, whose devices the poll finds
  // silent one after the other over minutes, is one message; but never later than its longest
  // life, and a burst that holds an alarm or the link down closes at the latest a burst time
  // after that event came: an alarm does not wait for the others to calm down.
  void Add(int recipientId, const QString& label, const TNotifyEvent& event, qint64 nowMs);
  // The entries to try now: of each recipient the oldest, when its burst is closed and its
  // pause over.
  std::vector<QString> Due(qint64 nowMs) const;
  const TQueueEntry* Find(const QString& id) const;
  void Sent(const QString& id);
  // The next attempt waits `firstPauseMs` after the first failure, doubling up to the longest.
  void Failed(const QString& id, qint64 nowMs, int firstPauseMs);
  // Takes out and returns the entries queued for longer than `keepMs`.
  std::vector<TQueueEntry> Expired(qint64 nowMs, qint64 keepMs);
  // Takes out and returns the entries whose recipient no longer exists.
  std::vector<TQueueEntry> Orphans(const std::function<bool(int recipientId)>& exists);
  // New settings may mend what failed: the failed entries are due again now.
  void RetryNow(qint64 nowMs);
  // At the station's stop: every open burst closes now, so what it holds goes at once.
  void CloseBursts(qint64 nowMs);
  // When something is due next; -1 for never.
  qint64 NextDue(qint64 nowMs) const;

  // The alarm word of each device as the rules last saw it, kept with the queue so that a
  // restart does not report again an alarm already reported.
  std::map<int, uint32_t> Alarms;
  // Read without taking the file over (the window's thread, before the sender starts).
  static std::map<int, uint32_t> ReadAlarms(const QString& path);

  const std::vector<TQueueEntry>& Entries() const { return entries_; }
  int Size() const { return int(entries_.size()); }

 private:
  bool Closed(const TQueueEntry& entry, qint64 nowMs) const;
  bool Waiting(const TQueueEntry& entry, qint64 nowMs) const;  // its pause is not over
  QString NewId() const;

  QString path_;
  std::vector<TQueueEntry> entries_;
  bool running_ = false;
  bool uncleanEnd_ = false;
  bool blocked_ = false;  // the file could not be read: it is not written over
  int burstMs_ = 30000;
  int burstMaxMs_ = 10 * 60 * 1000;
  int maxPauseMs_ = 15 * 60 * 1000;
};

}  // namespace scopera
