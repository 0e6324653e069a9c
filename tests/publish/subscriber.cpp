/*
 * Runs a libmosquitto client on the library's own thread and collects what it receives for a test
 * to query from another. Connect registers the callbacks, subscribes, starts the thread and waits
 * for the broker's confirmation. The callbacks and the readers share the message list and the
 * subscribed flag under one mutex, and the queries work on copies.
 */
#include "subscriber.h"

#include <mosquitto.h>

#include <QJsonDocument>
#include <QMutexLocker>

#include "platform/message_pump.h"

namespace scopera::testing {

// Text that is no JSON object gives an empty object, not an error.
QJsonObject Subscriber::Message::Json() const {
  return QJsonDocument::fromJson(Payload).object();
}

Subscriber::Subscriber(Options options) : options_(std::move(options)) {
  mosquitto_lib_init();
}

Subscriber::~Subscriber() {
  if (!mosq_) return;
  // The order matters: loop_stop without force waits for the thread to end, which the disconnect
  // brings about, and the client is freed once no thread uses it.
  mosquitto_disconnect(mosq_);
  mosquitto_loop_stop(mosq_, false);
  mosquitto_destroy(mosq_);
}

void Subscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* m) {
  auto* s = static_cast<Subscriber*>(self);
  const QMutexLocker lock(&s->mutex_);
  // The payload is copied by its length, as it need not end in a zero.
  s->messages_.push_back({QByteArray(m->topic),
                          QByteArray(static_cast<const char*>(m->payload), m->payloadlen),
                          m->retain});
}

void Subscriber::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
  auto* s = static_cast<Subscriber*>(self);
  const QMutexLocker lock(&s->mutex_);
  s->subscribed_ = true;
}

bool Subscriber::Connect(int port, const QByteArray& filter) {
  // The second argument asks for a clean session, hence the negation.
  mosq_ = mosquitto_new(options_.Id.toUtf8().constData(), !options_.Persistent, this);
  if (!mosq_) return false;
  mosquitto_message_callback_set(mosq_, &Subscriber::OnMessage);
  mosquitto_subscribe_callback_set(mosq_, &Subscriber::OnSubscribe);
  if (!options_.Login.isEmpty())
    mosquitto_username_pw_set(mosq_, options_.Login.toUtf8().constData(),
                              options_.Password.toUtf8().constData());
  if (!options_.CaFile.isEmpty() &&
      mosquitto_tls_set(mosq_, options_.CaFile.toLocal8Bit().constData(), nullptr, nullptr, nullptr,
                        nullptr) != MOSQ_ERR_SUCCESS)
    return false;
  mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
  if (mosquitto_connect(mosq_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) return false;
  // Sent once only; after a reconnect it is a persistent session that still holds the filter.
  if (mosquitto_subscribe(mosq_, nullptr, filter.constData(), 1) != MOSQ_ERR_SUCCESS) return false;
  if (mosquitto_loop_start(mosq_) != MOSQ_ERR_SUCCESS) return false;
  return WaitFor(
      [this] {
        const QMutexLocker lock(&mutex_);
        return subscribed_;
      },
      10000);
}

std::vector<Subscriber::Message> Subscriber::Messages() const {
  const QMutexLocker lock(&mutex_);
  return messages_;
}

std::vector<Subscriber::Message> Subscriber::On(const QByteArray& topic) const {
  std::vector<Message> found;
  for (const Message& m : Messages())
    if (m.Topic == topic) found.push_back(m);
  return found;
}

int Subscriber::Count(const QByteArray& topic, const QByteArray& payload) const {
  int n = 0;
  for (const Message& m : On(topic)) n += m.Payload == payload;
  return n;
}

bool Subscriber::WaitFor(const std::function<bool()>& condition, int timeoutMs) const {
  return PumpUntil(condition, timeoutMs);
}

}  // namespace scopera::testing
