#pragma once

#include <QByteArray>
#include <QMutex>
#include <cstdint>
#include <list>
#include <map>
#include <optional>

namespace scopera {

enum class TMessageKind { State, Sample, Alarm };

// One message for the broker, ready to send.
struct TMqttMessage {
  QByteArray Topic;
  QByteArray Payload;
  int QoS = 1;
  bool Retain = false;
  TMessageKind Kind = TMessageKind::Sample;
  int Address = -1;  // the device a state belongs to
};

// Messages waiting for the broker, in the order they were made. The station adds at the end on
// the window's thread; the connection takes from the front on its own thread. Bounded: when
// full, the oldest sample goes. States and alarms are kept, since a historian can live with a
// gap in the samples but a dashboard must not miss an alarm or show a stale state. A state only
// matters as the newest of its device, so a newer one replaces the one still waiting. Only
// when nothing but alarms is left does the oldest alarm go.
class TPublishQueue {
 public:
  explicit TPublishQueue(int capacity);

  void SetCapacity(int capacity);
  int Capacity() const;
  void Push(TMqttMessage message);
  std::optional<TMqttMessage> TakeFront();
  // A message taken but not handed over goes back where it was.
  void PutBackFront(TMqttMessage message);
  int Size() const;
  // Messages dropped to keep within the bound since the queue was made.
  int64_t Dropped() const;

 private:
  using TList = std::list<TMqttMessage>;
  void Erase(TList::iterator it);
  void MakeRoom();

  mutable QMutex mutex_;
  int capacity_;
  TList messages_;
  std::map<int, TList::iterator> states_;  // the waiting state of each device
  int64_t dropped_ = 0;
};

}  // namespace scopera
