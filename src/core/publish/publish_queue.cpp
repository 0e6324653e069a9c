/*
 * Holds outgoing messages in a list, with an index from device address to the state waiting for
 * it. Push and TakeFront work at opposite ends, and PutBackFront returns a message that was taken
 * but not sent. Each public method that touches the list takes the mutex, and each change to a
 * state must change list and index together.
 */
#include "publish_queue.h"

#include <QMutexLocker>
#include <algorithm>
#include <utility>

namespace scopera {

// At least 1, so MakeRoom is never called on an empty list.
TPublishQueue::TPublishQueue(int capacity) : capacity_(std::max(1, capacity)) {}

void TPublishQueue::SetCapacity(int capacity) {
  const QMutexLocker lock(&mutex_);
  capacity_ = std::max(1, capacity);
  while (int(messages_.size()) > capacity_) MakeRoom();
}

int TPublishQueue::Capacity() const {
  const QMutexLocker lock(&mutex_);
  return capacity_;
}

// Called with the mutex already held, which must not be locked twice. The index entry goes first,
// while the iterator is still valid.
void TPublishQueue::Erase(TList::iterator it) {
  if (it->Kind == TMessageKind::State) {
    auto state = states_.find(it->Address);
    if (state != states_.end() && state->second == it) states_.erase(state);
  }
  messages_.erase(it);
}

// The oldest sample; without one the oldest alarm. States are at most one per device and go
// only when the bound is below the number of devices.
void TPublishQueue::MakeRoom() {
  for (TMessageKind kind : {TMessageKind::Sample, TMessageKind::Alarm}) {
    auto it = std::find_if(messages_.begin(), messages_.end(),
                           [kind](const TMqttMessage& m) { return m.Kind == kind; });
    if (it != messages_.end()) {
      Erase(it);
      ++dropped_;
      return;
    }
  }
  // Reached only when nothing but states is left.
  Erase(messages_.begin());
  ++dropped_;
}

void TPublishQueue::Push(TMqttMessage message) {
  const QMutexLocker lock(&mutex_);
  if (message.Kind == TMessageKind::State) {
    auto old = states_.find(message.Address);
    // The replaced state frees its own place and does not count as dropped; the new one joins at
    // the end.
    if (old != states_.end()) {
      messages_.erase(old->second);
      states_.erase(old);
    }
  }
  // Room is made before the message is added, so the new one is never the one dropped.
  if (int(messages_.size()) >= capacity_) MakeRoom();
  messages_.push_back(std::move(message));
  if (messages_.back().Kind == TMessageKind::State)
    states_[messages_.back().Address] = std::prev(messages_.end());
}

std::optional<TMqttMessage> TPublishQueue::TakeFront() {
  const QMutexLocker lock(&mutex_);
  if (messages_.empty()) return std::nullopt;
  TMqttMessage front = std::move(messages_.front());
  if (front.Kind == TMessageKind::State) states_.erase(front.Address);
  messages_.pop_front();
  return front;
}

void TPublishQueue::PutBackFront(TMqttMessage message) {
  const QMutexLocker lock(&mutex_);
  // A newer state of the same device came meanwhile: the old one is not worth sending.
  if (message.Kind == TMessageKind::State && states_.count(message.Address)) return;
  // If the queue filled up meanwhile, a returned sample is now the oldest and is dropped again at
  // once.
  messages_.push_front(std::move(message));
  if (messages_.front().Kind == TMessageKind::State)
    states_[messages_.front().Address] = messages_.begin();
  while (int(messages_.size()) > capacity_) MakeRoom();
}

int TPublishQueue::Size() const {
  const QMutexLocker lock(&mutex_);
  return int(messages_.size());
}

int64_t TPublishQueue::Dropped() const {
  const QMutexLocker lock(&mutex_);
  return dropped_;
}

}  // namespace scopera
