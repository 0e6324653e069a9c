#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace scopera {

// What the station tells the people on duty about.
enum class TNotifyKind {
  Alarm,         // a device's alarm word changed and is not 0
  AlarmCleared,  // a device's alarm word went back to 0
  DeviceSilent,  // a device has not answered for longer than the set time
  DeviceBack,    // ... and answers again
  LinkDown,      // the link to the controllers has been down for longer than the set time
  LinkUp,        // ... and is back
  StationStart,
  StationStop,
  Test,  // "Testuj" in the dialog
};

// The kinds a recipient chooses from, as bits of one word.
enum TEventClass : int {
  ecAlarm = 1,
  ecCleared = 2,
  ecSilent = 4,  // a device silent and its return
  ecLink = 8,    // the link down and back
  ecStation = 16,
  ecAll = 31,
};

int ClassOf(TNotifyKind kind);
bool IsDeviceKind(TNotifyKind kind);
// "alarm", "alarm_cleared", ...: the kind as the hook's JSON and the queue file name it.
QString KindCode(TNotifyKind kind);
std::optional<TNotifyKind> KindFromCode(const QString& code);

// One event, with everything its texts need: the messages are written when they are sent,
// which may be hours later, from the events kept in the queue file.
struct TNotifyEvent {
  TNotifyKind Kind = TNotifyKind::Test;
  QDateTime Time;  // when it happened (for a silence or an outage: when it was noticed)
  // Device events.
  int Address = -1;
  QString Device;  // the name the tree shows
  QString Group;   // its groups in the tree from the top, "Hala/Piętro 1"; empty at the top
  uint32_t AlarmWord = 0;  // as it stands
  uint32_t Previous = 0;   // before the change
  // Silence and outage: since when. Their return: since when they had lasted.
  QDateTime Since;
  // Changes of the device folded into this one because it had been sent less than the fold
  // time before; 0 for an event that stands alone.
  int Changes = 0;
  // The link's connection name; the reason of a stop; a note to a start.
  QString Detail;

  QJsonObject ToJson() const;
  static std::optional<TNotifyEvent> FromJson(const QJsonObject& object);
  bool operator==(const TNotifyEvent& other) const;
};

}  // namespace scopera
