#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <map>
#include <memory>
#include <set>

#include "publish/mqtt_settings.h"

class QSocketNotifier;
class QThread;
struct mosquitto;

namespace scopera {

class TPublishQueue;

// The link to the broker, on a thread of its own so that the window's thread never waits for
// the network: libmosquitto's socket is watched by QSocketNotifier on this thread's event loop,
// a timer keeps the connection alive and spaces the attempts to reconnect. Messages come from
// the publish queue and are handed to libmosquitto in order, at most a window of them at a time;
// QoS 1 messages stay with libmosquitto until the broker acknowledges them, across a reconnection.
//
// Publish mode connects with "offline" as its last will, says "online" (retained) once
// connected and reconnects with a growing pause. Probe mode ("Testuj") connects once, says what
// happened and goes.
class TMqttConnection : public QObject {
  Q_OBJECT

 public:
  enum class TMode { Publish, Probe };

  TMqttConnection(TMqttSettings settings, std::shared_ptr<TPublishQueue> queue, TMode mode);
  ~TMqttConnection() override;

  // Called on the connection's thread (queued from the window's thread).
  void Begin();
  void Drain();
  // Publish mode: sends what waits (within `limitMs`), then "offline", then disconnects.
  void Finish(int limitMs);

  // Any thread: asks for a Drain unless one is already on its way.
  void ScheduleDrain();

  // Counted on the connection's thread, read anywhere.
  int Attempts() const { return attempts_; }
  int64_t Delivered() const { return delivered_; }
  int64_t Lost() const { return lost_; }  // QoS 0 messages handed over when the link broke

 signals:
  void Connected();
  // An attempt failed or the connection broke. `refused`: the broker said no (login, rights);
  // `settings`: the settings themselves cannot work (a CA file that cannot be read). Either way
  // the next attempt waits the longest pause.
  void Disconnected(const QString& reason, bool refused, bool settings);
  void Finished();
  void ProbeDone(bool ok, const QString& text);

 private:
  static void OnConnect(mosquitto*, void* self, int rc);
  static void OnDisconnect(mosquitto*, void* self, int rc);
  static void OnPublish(mosquitto*, void* self, int mid);
  static void OnLog(mosquitto*, void* self, int level, const char* text);

  bool Setup();
  void Attempt();
  void Watch();
  void Unwatch();
  // After every call into libmosquitto: errors, a socket it closed, work the callbacks left.
  void AfterCall(int rc);
  void LinkLost(const QString& reason, bool refused, bool settings = false);
  void ScheduleRetry(bool refused);
  void Housekeeping();
  void Advance();  // the steps of Finish
  void Conclude();
  QString Endpoint() const;
  QString ErrorText(int rc, int savedErrno) const;

  TMqttSettings settings_;
  std::shared_ptr<TPublishQueue> queue_;
  TMode mode_;
  mosquitto* mosq_ = nullptr;
  QSocketNotifier* read_ = nullptr;
  QSocketNotifier* write_ = nullptr;
  int watchedSocket_ = -1;
  QTimer housekeeping_;
  QTimer retry_;
  QTimer finishLimit_;
  int pauseMs_;
  bool connected_ = false;
  bool linkUp_ = false;  // an attempt is under way or the connection stands
  bool drainDue_ = false;
  int connackRc_ = -1;
  QString lastLog_;              // libmosquitto's last error line (a TLS failure says why there)
  std::map<int, int> inflight_;  // message id -> QoS
  std::set<int> early_;          // told as published before the call that made them returned
  QString setupError_;
  QElapsedTimer connecting_;
  bool probeReported_ = false;
  bool offlineAcked_ = false;
  std::atomic<bool> drainScheduled_{false};
  std::atomic<int> attempts_{0};
  std::atomic<int64_t> delivered_{0};
  std::atomic<int64_t> lost_{0};

  enum class TFinish { No, Draining, Offline, Done };
  TFinish finish_ = TFinish::No;
  int offlineMid_ = -1;
};

// Asks a connection's thread to end and deletes it (and the connection with it) once it has;
// never waits, since a thread inside a name lookup ends only when the lookup does.
void ReleaseConnectionThread(QThread* thread);

}  // namespace scopera
