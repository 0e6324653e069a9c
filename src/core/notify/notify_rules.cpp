#include "notify/notify_rules.h"

#include <algorithm>

namespace scopera {

void TNotifyRules::SetSettings(const TNotifySettings& settings) {
  settings_ = settings;
  // The windows of recipients that are gone, or who no longer get the device, go with them.
  for (auto it = folds_.begin(); it != folds_.end();) {
    const TNotifyRecipient* r = settings_.Recipient(it->first.first);
    it = r ? std::next(it) : folds_.erase(it);
  }
}

void TNotifyRules::Seed(const std::map<int, uint32_t>& alarms) {
  for (const auto& [address, word] : alarms) {
    TDeviceState& d = devices_[address];
    d.Known = true;
    d.Alarm = word;
  }
}

std::optional<uint32_t> TNotifyRules::KnownAlarm(int address) const {
  const auto it = devices_.find(address);
  if (it == devices_.end() || !it->second.Known) return std::nullopt;
  return it->second.Alarm;
}

TNotifyEvent TNotifyRules::DeviceEvent(TNotifyKind kind, int address, const TDeviceState& state,
                                       const QDateTime& time) const {
  TNotifyEvent e;
  e.Kind = kind;
  e.Time = time;
  e.Address = address;
  e.Device = state.Name;
  e.Group = state.Group;
  e.AlarmWord = state.Alarm;
  e.Previous = state.Alarm;
  return e;
}

std::vector<TDelivery> TNotifyRules::Device(const TDeviceReport& report, qint64 nowMs) {
  std::vector<TDelivery> out;
  TDeviceState& d = devices_[report.Address];
  d.Name = report.Name;
  d.Group = report.Group;
  if (!report.Answering) {
    // The words of a device that does not answer are the old ones: only the silence counts.
    if (d.SilentSinceMs < 0) {
      d.SilentSinceMs = nowMs;
      d.SilentSince = report.Time;
    }
    return out;
  }
  if (d.SilentReported) {
    TNotifyEvent back = DeviceEvent(TNotifyKind::DeviceBack, report.Address, d, report.Time);
    back.Since = d.SilentSince;
    Route(back, nowMs, out);
  }
  d.SilentSinceMs = -1;
  d.SilentReported = false;
  if (!report.AlarmRead) return out;
  const uint32_t previous = d.Known ? d.Alarm : 0;
  d.Known = true;
  if (report.AlarmWord != previous) {
    d.Alarm = report.AlarmWord;
    TNotifyEvent e =
        DeviceEvent(report.AlarmWord != 0 ? TNotifyKind::Alarm : TNotifyKind::AlarmCleared,
                    report.Address, d, report.Time);
    e.Previous = previous;
    Route(e, nowMs, out);
  }
  return out;
}

std::vector<TDelivery> TNotifyRules::Link(bool up, const QString& connection, const QDateTime& time,
                                          qint64 nowMs) {
  std::vector<TDelivery> out;
  if (!connection.isEmpty()) connection_ = connection;
  if (!up) {
    if (!LinkDown()) {
      linkDownSinceMs_ = nowMs;
      linkDownSince_ = time;
      linkReported_ = false;
    }
    return out;
  }
  if (!LinkDown()) return out;
  if (linkReported_) {
    TNotifyEvent e;
    e.Kind = TNotifyKind::LinkUp;
    e.Time = time;
    e.Since = linkDownSince_;
    e.Detail = connection_;
    Route(e, nowMs, out);
  }
  linkDownSinceMs_ = -1;
  linkReported_ = false;
  // Without the link no device could answer: their silence starts again with the link, and
  // only the silence already reported waits for its device's return.
  for (auto& [address, d] : devices_)
    if (!d.SilentReported) d.SilentSinceMs = -1;
  return out;
}

std::vector<TDelivery> TNotifyRules::Station(TNotifyKind kind, const QString& detail,
                                             const QDateTime& time, qint64 nowMs) {
  std::vector<TDelivery> out;
  TNotifyEvent e;
  e.Kind = kind;
  e.Time = time;
  e.Detail = detail;
  Route(e, nowMs, out);
  return out;
}

void TNotifyRules::KeepOnly(const std::function<bool(int)>& exists) {
  for (auto it = devices_.begin(); it != devices_.end();)
    it = exists(it->first) ? std::next(it) : devices_.erase(it);
  for (auto it = folds_.begin(); it != folds_.end();)
    it = exists(it->first.second) ? std::next(it) : folds_.erase(it);
}

std::vector<TDelivery> TNotifyRules::Tick(qint64 nowMs, const QDateTime& time) {
  std::vector<TDelivery> out;
  if (LinkDown() && !linkReported_ && nowMs - linkDownSinceMs_ >= settings_.SilentMs) {
    linkReported_ = true;
    TNotifyEvent e;
    e.Kind = TNotifyKind::LinkDown;
    e.Time = time;
    e.Since = linkDownSince_;
    e.Detail = connection_;
    Route(e, nowMs, out);
  }
  if (!LinkDown()) {
    for (auto& [address, d] : devices_) {
      if (d.SilentSinceMs < 0 || d.SilentReported || nowMs - d.SilentSinceMs < settings_.SilentMs)
        continue;
      d.SilentReported = true;
      TNotifyEvent e = DeviceEvent(TNotifyKind::DeviceSilent, address, d, time);
      e.Since = d.SilentSince;
      Route(e, nowMs, out);
    }
  }
  for (auto it = folds_.begin(); it != folds_.end();) {
    TFold& f = it->second;
    if (nowMs < f.EndMs) {
      ++it;
      continue;
    }
    if (f.Folded == 0 || !f.Last) {
      it = folds_.erase(it);
      continue;
    }
    // The newest state of the device goes out with the count of the changes held back, and
    // opens a window of its own.
    TNotifyEvent summary = *f.Last;
    summary.Changes = f.Folded;
    const int recipient = it->first.first;
    f = TFold{};
    f.EndMs = nowMs + settings_.FoldMs + settings_.BurstMs;
    f.Reported = summary.AlarmWord;
    f.Silent = summary.Kind == TNotifyKind::DeviceSilent;
    out.push_back({recipient, summary});
    ++it;
  }
  return out;
}

qint64 TNotifyRules::NextDue() const {
  qint64 due = -1;
  const auto earliest = [&due](qint64 t) { due = due < 0 ? t : std::min(due, t); };
  if (LinkDown() && !linkReported_) earliest(linkDownSinceMs_ + settings_.SilentMs);
  if (!LinkDown())
    for (const auto& [address, d] : devices_)
      if (d.SilentSinceMs >= 0 && !d.SilentReported) earliest(d.SilentSinceMs + settings_.SilentMs);
  for (const auto& [key, f] : folds_)
    if (f.Folded > 0) earliest(f.EndMs);
  return due;
}

void TNotifyRules::Route(const TNotifyEvent& event, qint64 nowMs, std::vector<TDelivery>& out) {
  for (const TNotifyRecipient& r : settings_.Recipients) {
    if (!(r.Events & ClassOf(event.Kind))) continue;
    if (IsDeviceKind(event.Kind) && !r.Covers(event.Group)) continue;
    Pass(r.Id, event, nowMs, out);
  }
}

// The fold window is the fold time and one burst long: the message that opened it may have
// waited out a burst before it went, and the next one must still come a fold time after it.
void TNotifyRules::Pass(int recipient, TNotifyEvent event, qint64 nowMs,
                        std::vector<TDelivery>& out) {
  if (!IsDeviceKind(event.Kind) || settings_.FoldMs <= 0) {
    out.push_back({recipient, event});
    return;
  }
  const auto key = std::make_pair(recipient, event.Address);
  auto it = folds_.find(key);
  if (it == folds_.end() || nowMs >= it->second.EndMs) {
    // A window that ended with changes Tick has not sent yet: this event is newer and says
    // where the device stands, so it carries their count.
    if (it != folds_.end() && it->second.Folded > 0) event.Changes = it->second.Folded + 1;
    TFold& f = folds_[key];
    f = TFold{};
    f.EndMs = nowMs + settings_.FoldMs + settings_.BurstMs;
    f.Reported = event.AlarmWord;
    f.Silent = event.Kind == TNotifyKind::DeviceSilent;
    out.push_back({recipient, event});
    return;
  }
  TFold& f = it->second;
  const bool silence = event.Kind == TNotifyKind::DeviceSilent;
  if ((event.Kind == TNotifyKind::Alarm && (event.AlarmWord & ~f.Reported) != 0) ||
      (silence && !f.Silent)) {
    // An alarm or a silence the recipient has not heard of in this window is news, not
    // flapping.
    if (f.Folded > 0) event.Changes = f.Folded + 1;
    f.Reported |= event.AlarmWord;
    f.Silent = f.Silent || silence;
    f.Folded = 0;
    f.Last.reset();
    out.push_back({recipient, event});
    return;
  }
  ++f.Folded;
  f.Last = event;
}

}  // namespace scopera
