/*
 * Turns events into JSON and back, and gives each kind its code and its recipient class. One
 * table, kKinds, serves the lookups in both directions, so what ToJson writes as a kind FromJson
 * finds again. ToJson leaves out fields that do not apply, and FromJson fills them with the values
 * that mean "not set".
 */
#include "notify/notify_event.h"

#include <iterator>

namespace scopera {

namespace {
// A silence and its return share one class, as do the link's two kinds, so a recipient gets both
// or neither. The codes are stored: after a change of one, FromJson refuses events written with
// the old.
struct TKindCode {
  TNotifyKind Kind;
  const char* Code;
  int Class;
};
constexpr TKindCode kKinds[] = {
    {TNotifyKind::Alarm, "alarm", ecAlarm},
    {TNotifyKind::AlarmCleared, "alarm_cleared", ecCleared},
    {TNotifyKind::DeviceSilent, "device_silent", ecSilent},
    {TNotifyKind::DeviceBack, "device_back", ecSilent},
    {TNotifyKind::LinkDown, "link_down", ecLink},
    {TNotifyKind::LinkUp, "link_up", ecLink},
    {TNotifyKind::StationStart, "station_start", ecStation},
    {TNotifyKind::StationStop, "station_stop", ecStation},
    {TNotifyKind::Test, "test", ecAll},
};

// Times travel with their offset, so a message sent after a change of the clock's zone still
// tells the time the event had where it happened.
QString TimeText(const QDateTime& time) {
  // An invalid time becomes an empty text, which ParseTime turns back into an invalid time.
  if (!time.isValid()) return QString();
  // Qt writes a local time without its offset; with the offset fixed, the text ends in, say,
  // "+01:00".
  return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QDateTime ParseTime(const QJsonValue& value) {
  return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}
}  // namespace

int ClassOf(TNotifyKind kind) {
  for (const TKindCode& k : kKinds)
    if (k.Kind == kind) return k.Class;
  return ecAll;
}

bool IsDeviceKind(TNotifyKind kind) {
  return kind == TNotifyKind::Alarm || kind == TNotifyKind::AlarmCleared ||
         kind == TNotifyKind::DeviceSilent || kind == TNotifyKind::DeviceBack;
}

QString KindCode(TNotifyKind kind) {
  for (const TKindCode& k : kKinds)
    if (k.Kind == kind) return QString::fromLatin1(k.Code);
  return QString();
}

std::optional<TNotifyKind> KindFromCode(const QString& code) {
  for (const TKindCode& k : kKinds)
    if (code == QLatin1String(k.Code)) return k.Kind;
  return std::nullopt;
}

QJsonObject TNotifyEvent::ToJson() const {
  QJsonObject o;
  o["kind"] = KindCode(Kind);
  o["time"] = TimeText(Time);
  if (IsDeviceKind(Kind)) {
    o["address"] = Address;
    o["device"] = Device;
    o["group"] = Group;
    // Wider than 32 bits, so that a word with its top bit set stays positive: 0x80000000 is
    // written as 2147483648.
    o["alarm"] = qint64(AlarmWord);
    o["previous"] = qint64(Previous);
  }
  if (Since.isValid()) o["since"] = TimeText(Since);
  if (Changes > 0) o["changes"] = Changes;
  if (!Detail.isEmpty()) o["detail"] = Detail;
  return o;
}

std::optional<TNotifyEvent> TNotifyEvent::FromJson(const QJsonObject& o) {
  const std::optional<TNotifyKind> kind = KindFromCode(o["kind"].toString());
  // Only an unknown kind or an unreadable time refuses the event; other missing fields take
  // defaults.
  if (!kind) return std::nullopt;
  TNotifyEvent e;
  e.Kind = *kind;
  e.Time = ParseTime(o["time"]);
  if (!e.Time.isValid()) return std::nullopt;
  // A missing address becomes -1, as in a new event, since 0 would pass for an address.
  e.Address = o["address"].toInt(-1);
  e.Device = o["device"].toString();
  e.Group = o["group"].toString();
  e.AlarmWord = uint32_t(o["alarm"].toInteger());
  e.Previous = uint32_t(o["previous"].toInteger());
  e.Since = ParseTime(o["since"]);
  e.Changes = std::max(0, o["changes"].toInt());
  e.Detail = o["detail"].toString();
  return e;
}

// QDateTime compares moments, not offsets, so an event read back with a fixed offset still equals
// its local-time original.
bool TNotifyEvent::operator==(const TNotifyEvent& o) const {
  return Kind == o.Kind && Time == o.Time && Address == o.Address && Device == o.Device &&
         Group == o.Group && AlarmWord == o.AlarmWord && Previous == o.Previous &&
         Since == o.Since && Changes == o.Changes && Detail == o.Detail;
}

}  // namespace scopera
