#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace scopera::testing {

// What a dashboard would see: a client of the broker that subscribes to a filter and keeps every
// message it gets, on libmosquitto's own thread. With a persistent session it gets, after the
// broker's restart, what was published while it was away.
class Subscriber {
 public:
  struct Message {
    QByteArray Topic;
    QByteArray Payload;
    bool Retained;
    QJsonObject Json() const;
  };
  struct Options {
    Options(QString id = "test-subscriber", bool persistent = false, QString caFile = {},
            QString login = {}, QString password = {})
        : Id(std::move(id)),
          Persistent(persistent),
          CaFile(std::move(caFile)),
          Login(std::move(login)),
          Password(std::move(password)) {}
    QString Id;
    bool Persistent;
    QString CaFile;  // TLS when set
    QString Login, Password;
  };

  explicit Subscriber(Options options);
  ~Subscriber();

  bool Connect(int port, const QByteArray& filter);
  std::vector<Message> Messages() const;
  std::vector<Message> On(const QByteArray& topic) const;
  int Count(const QByteArray& topic, const QByteArray& payload) const;
  bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000) const;

 private:
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
  static void OnSubscribe(mosquitto*, void* self, int, int, const int*);

  Options options_;
  mosquitto* mosq_ = nullptr;
  mutable QMutex mutex_;
  std::vector<Message> messages_;
  bool subscribed_ = false;
};

}  // namespace scopera::testing
