#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "notify/notify_event.h"
#include "notify/notify_settings.h"

namespace scopera {

// One event for one recipient.
struct TDelivery {
  int RecipientId = 0;
  TNotifyEvent Event;
};

// What a device report says, as far as the notifications care.
struct TDeviceReport {
  int Address = 0;
  QString Name;   // as the tree shows it
  QString Group;  // its groups in the tree
  bool Answering = true;
  // The alarm word was read in this report's poll pass; before that the device's word is the
  // one it had at its creation (0), not what the controller says.
  bool AlarmRead = true;
  uint32_t AlarmWord = 0;
  QDateTime Time;
};

// Turns what the station sees into events for the recipients who want them: an alarm word that
// changed, a device or the link silent for longer than the set time and its return, the station's
// start and stop. Each recipient gets the kinds and groups it chose. A device already reported to
// a recipient within the fold time is held back: its further changes are counted, and when the
// time is over the newest of them goes out with that count (an alarm or a silence not yet
// reported in the window goes out at once). Pure logic over a monotonic clock in milliseconds; no
// timers of its own: the caller runs Tick at NextDue.
class TNotifyRules {
 public:
  void SetSettings(const TNotifySettings& settings);
  // The alarm words the station knew before a restart: a device still in the same alarm is not
  // reported again, one whose word changed meanwhile is.
  void Seed(const std::map<int, uint32_t>& alarms);
  // The device's alarm word as last seen in an answer; none before the first.
  std::optional<uint32_t> KnownAlarm(int address) const;

  std::vector<TDelivery> Device(const TDeviceReport& report, qint64 nowMs);
  std::vector<TDelivery> Link(bool up, const QString& connection, const QDateTime& time,
                              qint64 nowMs);
  std::vector<TDelivery> Station(TNotifyKind kind, const QString& detail, const QDateTime& time,
                                 qint64 nowMs);
  // Devices gone from the tree: their silence is never reported.
  void KeepOnly(const std::function<bool(int address)>& exists);
  std::vector<TDelivery> Tick(qint64 nowMs, const QDateTime& time);
  // When Tick has something to do next; -1 for nothing.
  qint64 NextDue() const;

 private:
  struct TDeviceState {
    bool Known = false;  // its alarm word has been seen in an answer
    uint32_t Alarm = 0;
    qint64 SilentSinceMs = -1;  // -1: answering
    QDateTime SilentSince;
    bool SilentReported = false;
    QString Name;
    QString Group;
  };
  struct TFold {
    qint64 EndMs = 0;
    uint32_t Reported = 0;  // alarm bits sent in this window
    bool Silent = false;    // a silence was sent in this window
    int Folded = 0;
    std::optional<TNotifyEvent> Last;
  };

  TNotifyEvent DeviceEvent(TNotifyKind kind, int address, const TDeviceState& state,
                           const QDateTime& time) const;
  void Route(const TNotifyEvent& event, qint64 nowMs, std::vector<TDelivery>& out);
  void Pass(int recipient, TNotifyEvent event, qint64 nowMs, std::vector<TDelivery>& out);
  bool LinkDown() const { return linkDownSinceMs_ >= 0; }

  TNotifySettings settings_;
  std::map<int, TDeviceState> devices_;
  std::map<std::pair<int, int>, TFold> folds_;  // by recipient and device address
  qint64 linkDownSinceMs_ = -1;
  QDateTime linkDownSince_;
  bool linkReported_ = false;
  QString connection_;
};

}  // namespace scopera
