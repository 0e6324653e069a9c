#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>
#include <set>
#include <vector>

#include "notify/notify_log.h"
#include "notify/notify_queue.h"
#include "notify/notify_rules.h"
#include "notify/notify_settings.h"

namespace scopera {

class TNotifyChannel;

// Sends the messages, on a thread of its own: the channels block (a mail server's time-out, a
// modem that takes a minute for the network), the window's thread never does. Events arrive in
// bursts per recipient and wait in the durable queue; when a burst closes its message is tried,
// and one that fails is tried again with a growing pause until it goes or is a day old. Every
// attempt gets a line in the notification log; the controller log hears of a recipient's first
// failure, of its return and of every message given up.
class TNotifySender : public QObject {
  Q_OBJECT

 public:
  TNotifySender(QString queuePath, QString logPath);
  ~TNotifySender() override;

  // On the sender's thread (queued from the window's). `modemDevice` is the modem's device path.
  void Begin(const TNotifySettings& settings, const QString& modemDevice);
  void Apply(const TNotifySettings& settings, const QString& modemDevice);
  void Take(const std::vector<TDelivery>& deliveries);
  // A device's alarm word changed: kept in the queue file for the next start.
  void NoteAlarm(int address, uint32_t word);
  // The station stops: open bursts close, what is due goes within `limitMs`, the queue is left
  // marked as stopped cleanly; then Finished.
  void Finish(int limitMs);

  // Any thread: ends the attempt under way and the rest of Finish.
  void Abort() { stop_ = true; }
  int QueueSize() const { return queueSize_; }
  int64_t Sent() const { return sent_; }

 signals:
  void Problem(const QString& text);
  void Attempted(bool ok);
  void Finished();

 private:
  void Pump();
  void Attempt(const QString& id);
  void Schedule();
  void Save();
  void Log(const QString& recipient, const QString& event, const QString& result,
           const QString& answer);
  void Drop(const std::vector<TQueueEntry>& entries, const QString& why);
  TNotifyChannel& Channel(TChannelKind kind);
  QString Summary(const TQueueEntry& entry) const;

  TNotifySettings settings_;
  QString modemDevice_;
  TNotifyQueue queue_;
  TNotifyLog log_;
  QTimer timer_;
  std::unique_ptr<TNotifyChannel> mail_;
  std::unique_ptr<TNotifyChannel> sms_;
  std::unique_ptr<TNotifyChannel> hook_;
  std::atomic<bool> stop_{false};
  std::atomic<int> queueSize_{0};
  std::atomic<int64_t> sent_{0};
  bool uncleanEnd_ = false;
  bool finishing_ = false;
  qint64 finishBy_ = 0;
  bool saveFailing_ = false;
  bool logFailing_ = false;
  std::set<int> failing_;  // recipients whose last attempt failed
};

}  // namespace scopera
