#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

#include "link/change_flags.h"
#include "notify/notify_rules.h"
#include "notify/notify_settings.h"
#include "station/station_listener.h"

class QThread;

namespace scopera {

class TController;
class TKVRDevice;
class TNotifySender;

// The station's one way into the notifications, as one of its listeners: its device reports,
// the state of the link, and its start and stop come here; the rules turn them into events for the
// recipients, and the sender, on a thread of its own, queues them durably and sends them. Lives on
// the window's thread and never waits for a server or a modem, except at the stop, for the stop's
// message, within a limit.
class TNotifications : public QObject, public TStationListener {
  Q_OBJECT

 public:
  static constexpr int kStopLimitMs = 5000;

  explicit TNotifications(TController& controller, QObject* parent = nullptr);
  ~TNotifications() override;

  // New settings: the sender starts when they are enabled and stops when they are not; what
  // waits in the queue file stays there meanwhile.
  void Apply(const TNotifySettings& settings);
  const TNotifySettings& Settings() const { return settings_; }
  bool Running() const { return sender_ != nullptr; }

  // TStationListener: the station's events. The start counts a link that did not open as down
  // from then on. The stop sends its message and what else is due within StopLimitMs, then
  // stops the sender; what did not go waits in the queue for the next start.
  void StationStarted() override;
  void StationStopping() override;
  void DeviceReported(TKVRDevice& device, TChangeFlags flags) override;
  void LinkChanged(bool active) override;

  // The signal that stops the station ("SIGTERM"), set by the owner before the stop; empty
  // when the operator closed it.
  QString StopSignal;
  int StopLimitMs = kStopLimitMs;

  // The device's name as the tree shows it, and its groups ("Hala/Piętro 1"). Unset: the
  // device's own name, no groups.
  std::function<QString(const TKVRDevice&)> TreeName;
  std::function<QString(const TKVRDevice&)> GroupOf;
  // The controller log: failures, messages given up, a queue file that cannot be written.
  std::function<void(const QString&)> Log;

  // The files in the program folder: the queue, and the notification log in Library/.
  static QString QueuePath();
  static QString LogPath();
  // For tests and figures.
  int QueueSize() const;
  int64_t Sent() const;

 signals:
  // After every attempt to send (the administrator panel's list may refresh).
  void Attempted(bool ok);

 private:
  void Deliver(const std::vector<TDelivery>& deliveries);
  void Reschedule();
  void Tick();
  void Start();
  void Stop(int limitMs);
  qint64 Mono() const { return clock_.elapsed(); }

  TController& controller_;
  TNotifySettings settings_;
  TNotifyRules rules_;
  QElapsedTimer clock_;
  QTimer tick_;
  qint64 tickDue_ = -1;
  QThread* thread_ = nullptr;
  TNotifySender* sender_ = nullptr;
  bool stopped_ = false;
};

}  // namespace scopera
