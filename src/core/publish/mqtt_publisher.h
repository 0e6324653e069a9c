#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "devices/sample_record.h"
#include "link/change_flags.h"
#include "publish/mqtt_settings.h"
#include "publish/publish_queue.h"

class QThread;

namespace scopera {

class TController;
class TKVRDevice;
class TMqttConnection;

// Publishes what the station sees to an MQTT broker, for dashboards and historians: under
// Prefix/Station the status ("online"/"offline"), each device's state (retained, at most once
// a second per device), each sample recorded to a sample file and each alarm change. Publish
// only: the station subscribes to nothing. Lives on the window's thread; the network work is
// done by a TMqttConnection on a thread of its own, fed through a bounded queue.
class TMqttPublisher : public QObject {
  Q_OBJECT

 public:
  explicit TMqttPublisher(TController& controller, QObject* parent = nullptr);
  ~TMqttPublisher() override;

  // Takes new settings: the running connection says "offline" and goes, and a new one starts
  // when the settings are enabled. What waits in the queue stays for the new one.
  void Apply(const TMqttSettings& settings);
  // Sends what waits and "offline", within `limitMs`, and stops. Events keep running meanwhile.
  void Stop(int limitMs = 3000);
  bool Running() const { return connection_ != nullptr; }
  bool Connected() const { return connected_; }
  const TMqttSettings& Settings() const { return settings_; }

  // The station's two hooks: every device report, and every sample written to a sample file.
  void DeviceUpdated(TKVRDevice* device, TChangeFlags flags);
  void SampleRecorded(TKVRDevice* device);

  // The device's name as the tree shows it; the device's own name when unset.
  std::function<QString(const TKVRDevice&)> TreeName;
  // The controller log; one line when an outage begins, one when it ends.
  std::function<void(const QString&)> Log;

  // For tests and figures.
  int QueueSize() const;
  int64_t Dropped() const;
  int Attempts() const;
  int64_t Delivered() const;

  static constexpr int kStateIntervalMs = 1000;

 private:
  struct TTrack {
    TSampleRecord LastPass{};  // the values of the last complete poll pass
    bool HavePass = false;
    bool Dirty = false;    // changed since the state last published
    bool Pending = false;  // due, waiting for its second to pass
    qint64 LastStateMs = -kStateIntervalMs;
    bool Known = false;  // alarm word and answering state seen once
    uint32_t Alarm = 0;
    bool Answering = true;
  };

  void Start();
  void OnConnected();
  void OnDisconnected(const QString& reason, bool refused, bool settings);
  void QueueState(int address);
  void PublishState(int address);
  void PublishAlarm(TKVRDevice& device, uint32_t previousAlarm);
  void Push(int address, const char* leaf, QByteArray payload, bool retain, TMessageKind kind);
  void SendPendingStates();
  QString NameOf(const TKVRDevice& device) const;
  QString Station() const;

  TController& controller_;
  TMqttSettings settings_;
  std::shared_ptr<TPublishQueue> queue_;
  QThread* thread_ = nullptr;
  TMqttConnection* connection_ = nullptr;
  bool connected_ = false;
  bool stopping_ = false;
  std::map<int, TTrack> tracks_;
  QElapsedTimer clock_;
  QTimer pendingTimer_;

  // The outage being reported, if any.
  bool outage_ = false;
  bool refusalLogged_ = false;
  int64_t droppedAtOutage_ = 0;
  int64_t lostAtOutage_ = 0;
  QElapsedTimer outageClock_;
};

}  // namespace scopera
