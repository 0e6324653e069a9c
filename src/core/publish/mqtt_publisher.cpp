/*
 * Turns device reports into messages for the broker. DeviceUpdated compares each report with the
 * track kept for that address: an alarm change goes out at once, while a state waits for the end
 * of a poll pass and for its interval, with a timer sending the delayed ones. Push puts every
 * message into the queue shared with the connection and then wakes the connection. Start and Stop
 * create and take down the connection and its thread; the queue and the tracks outlive them.
 * OnConnected and OnDisconnected keep the outage figures for the log.
 */
#include "mqtt_publisher.h"

#include <QThread>
#include <utility>

#include "devices/device.h"
#include "link/controller.h"
#include "platform/message_pump.h"
#include "publish/mqtt_connection.h"
#include "publish/mqtt_payload.h"

namespace scopera {

namespace {
constexpr int kPendingTickMs = 100;
}  // namespace

TMqttPublisher::TMqttPublisher(TController& controller, QObject* parent)
    : QObject(parent),
      controller_(controller),
      queue_(std::make_shared<TPublishQueue>(settings_.QueueCapacity)) {
  // Must run before the first state is queued, as the interval between states is measured on it.
  clock_.start();
  pendingTimer_.setInterval(kPendingTickMs);
  connect(&pendingTimer_, &QTimer::timeout, this, &TMqttPublisher::SendPendingStates);
}

TMqttPublisher::~TMqttPublisher() {
  // Shorter than the default limit; Stop passes 500 ms of it on to the connection.
  Stop(1000);
}

int TMqttPublisher::QueueSize() const {
  return queue_->Size();
}
int64_t TMqttPublisher::Dropped() const {
  return queue_->Dropped();
}
int TMqttPublisher::Attempts() const {
  // The figures of Attempts and Delivered belong to the present connection: they are 0 without one
  // and start anew after Apply.
  return connection_ ? connection_->Attempts() : 0;
}
int64_t TMqttPublisher::Delivered() const {
  return connection_ ? connection_->Delivered() : 0;
}

QString TMqttPublisher::Station() const {
  return settings_.Station.isEmpty() ? DefaultStationName() : settings_.Station;
}

QString TMqttPublisher::NameOf(const TKVRDevice& device) const {
  return TreeName ? TreeName(device) : device.Name;
}

void TMqttPublisher::Apply(const TMqttSettings& settings) {
  // Stopping comes first, so the last states go out under the old topics. Messages left in the
  // queue keep the topic they were given in Push, even if the prefix or station changes here.
  Stop();
  settings_ = settings;
  queue_->SetCapacity(settings_.QueueCapacity);
  Start();
}

void TMqttPublisher::Start() {
  if (!settings_.Enabled || connection_) return;
  // The station is checked through Station(), so a host name used as the default has to pass too.
  if (!TMqttSettings::ValidTopicPart(settings_.Prefix) ||
      !TMqttSettings::ValidTopicPart(Station())) {
    if (Log)
      Log("MQTT: prefix or station is no valid topic (no '+', '#' or empty level); "
          "nothing is published");
    return;
  }
  outage_ = false;
  refusalLogged_ = false;
  thread_ = new QThread;
  thread_->setObjectName("mqtt");
  connection_ = new TMqttConnection(settings_, queue_, TMqttConnection::TMode::Publish);
  connection_->moveToThread(thread_);
  // The connection lives on the worker thread, so it is deleted there when the thread finishes,
  // not from this one.
  connect(thread_, &QThread::finished, connection_, &QObject::deleteLater);
  connect(connection_, &TMqttConnection::Connected, this, &TMqttPublisher::OnConnected);
  connect(connection_, &TMqttConnection::Disconnected, this, &TMqttPublisher::OnDisconnected);
  thread_->start();
  // Queued, so that Begin runs on the worker thread once its event loop is up.
  QMetaObject::invokeMethod(connection_, &TMqttConnection::Begin, Qt::QueuedConnection);
}

void TMqttPublisher::Stop(int limitMs) {
  if (!connection_ || stopping_) return;
  // The wait below runs events, which may bring in device reports, connection signals or another
  // Stop; this flag turns them away. Push does not look at it, so the last states still get
  // through.
  stopping_ = true;
  // The last state of each device goes out, whatever its second says.
  for (auto& [address, track] : tracks_)
    if (track.Pending) PublishState(address);
  pendingTimer_.stop();
  bool finished = false;
  // Connected before Finish is requested, or the signal could be missed.
  const QMetaObject::Connection done =
      connect(connection_, &TMqttConnection::Finished, this, [&finished] { finished = true; });
  TMqttConnection* connection = connection_;
  // Keeps 500 ms back for Finished to arrive within the limit: 3000 leaves 2500 for sending, and
  // 500 or less leaves 0.
  const int finishMs = std::max(0, limitMs - 500);
  QMetaObject::invokeMethod(
      connection, [connection, finishMs] { connection->Finish(finishMs); }, Qt::QueuedConnection);
  PumpUntil([&finished] { return finished; }, limitMs);
  // The slot writes to a local variable by reference, so it must be gone before Stop returns.
  disconnect(done);
  // Logged before the thread is released, because the count of lost messages is read from the
  // connection.
  if (outage_ && Log)
    Log(QString("MQTT publishing stopped during an outage of %1 s; %2 messages dropped, %3 not "
                "sent")
            .arg(outageClock_.elapsed() / 1000)
            .arg(queue_->Dropped() - droppedAtOutage_ + connection_->Lost() - lostAtOutage_)
            .arg(queue_->Size()));
  ReleaseConnectionThread(thread_);
  thread_ = nullptr;
  connection_ = nullptr;
  connected_ = false;
  outage_ = false;
  stopping_ = false;
}

void TMqttPublisher::OnConnected() {
  if (!connection_ || stopping_) return;
  connected_ = true;
  if (outage_ && Log)
    Log(QString("MQTT broker %1:%2 reachable again after %3 s; %4 messages dropped")
            .arg(settings_.Host)
            .arg(settings_.Port)
            .arg(outageClock_.elapsed() / 1000)
            .arg(queue_->Dropped() - droppedAtOutage_ + connection_->Lost() - lostAtOutage_));
  outage_ = false;
  refusalLogged_ = false;
  // A broker that was restarted may have lost the retained states.
  for (const auto& device : controller_.Devices) {
    auto it = tracks_.find(device->Address);
    // Only a device with a complete pass is published again; another gets its state when its first
    // pass ends. The interval holds here as well.
    if (it != tracks_.end() && it->second.HavePass) QueueState(device->Address);
  }
}

void TMqttPublisher::OnDisconnected(const QString& reason, bool refused, bool settings) {
  if (!connection_ || stopping_) return;
  connected_ = false;
  const QString broker = settings_.Host + ":" + QString::number(settings_.Port);
  // The longest wait in whole seconds: 60000 ms gives 60. The larger of the two limits is used in
  // case the maximum is set below the minimum.
  const int every = std::max(settings_.RetryMaxMs, settings_.RetryMinMs) / 1000;
  const QString refusal =
      settings ? QString("MQTT settings cannot reach broker %1: %2; tried again every %3 s")
                     .arg(broker, reason)
                     .arg(every)
               : QString("MQTT broker %1 refused the connection: %2; asking again every %3 s")
                     .arg(broker, reason)
                     .arg(every);
  // The first disconnect of an outage starts the clock and notes both counters, so that later
  // messages can tell the losses of this outage alone: 40 dropped before and 65 at the end makes
  // 25.
  if (!outage_) {
    outage_ = true;
    outageClock_.start();
    droppedAtOutage_ = queue_->Dropped();
    lostAtOutage_ = connection_->Lost();
    refusalLogged_ = refused;
    if (Log)
      Log(refused ? refusal
                  : QString("MQTT broker %1 unreachable: %2; messages wait in a queue of %3")
                        .arg(broker, reason)
                        .arg(queue_->Capacity()));
  } else if (refused && !refusalLogged_) {
    // The broker is back but turns the station away: said once for the outage.
    refusalLogged_ = true;
    if (Log) Log(refusal);
  }
}

void TMqttPublisher::DeviceUpdated(TKVRDevice* device, TChangeFlags flags) {
  // Without a connection the track is left as it was, so the first report after a restart is
  // compared with what was last seen while publishing.
  if (!connection_ || stopping_ || !device || !flags) return;
  const int address = device->Address;
  TTrack& t = tracks_[address];
  const bool answering = !device->NoAnswer;
  const uint32_t alarm = device->Sample.AlarmWord;
  // The first report has nothing to be compared with: it counts as a change only if the device is
  // silent or already has an alarm. A healthy device sends no alarm message at startup.
  const bool answerChanged = t.Known ? answering != t.Answering : !answering;
  const bool alarmChanged = t.Known ? alarm != t.Alarm : alarm != 0;
  // Must come before the track is updated, since it needs the previous alarm word.
  if (alarmChanged || answerChanged) PublishAlarm(*device, t.Known ? t.Alarm : 0);
  t.Known = true;
  t.Alarm = alarm;
  t.Answering = answering;

  // A state is the values of a whole poll pass: changes are gathered until the pass ends, or
  // until the device stops or starts answering.
  if (flags & ~(dcPassDone | dcIdentified | dcNoAnswer)) t.Dirty = true;
  // The first complete pass makes a state even when nothing was reported as changed.
  if (answerChanged || ((flags & dcPassDone) && !t.HavePass)) t.Dirty = true;
  if (flags & dcPassDone) {
    // A copy, so that a state held back by the interval still carries one whole pass and not
    // values from the middle of the next.
    t.LastPass = device->Sample;
    t.HavePass = true;
  }
  if (t.Dirty && ((flags & dcPassDone) || answerChanged)) QueueState(address);
}

void TMqttPublisher::SampleRecorded(TKVRDevice* device) {
  if (!connection_ || stopping_ || !device) return;
  const TSampleRecord& record = device->Sample;
  // Samples are neither held back nor retained: each recorded one becomes a message with the time
  // of its record.
  Push(device->Address, "sample",
       Compact(DeviceJson(*device, record, NameOf(*device), Station(), record.SampleTime)), false,
       TMessageKind::Sample);
}

void TMqttPublisher::QueueState(int address) {
  TTrack& t = tracks_[address];
  // LastStateMs starts one interval below zero, so a first state goes at once. After a state at
  // 5000 ms, one queued at 5400 waits for the first timer tick from 6000 on.
  if (clock_.elapsed() - t.LastStateMs >= kStateIntervalMs) {
    PublishState(address);
  } else {
    t.Pending = true;
    if (!pendingTimer_.isActive()) pendingTimer_.start();
  }
}

void TMqttPublisher::SendPendingStates() {
  bool waiting = false;
  for (auto& [address, track] : tracks_) {
    if (!track.Pending) continue;
    if (clock_.elapsed() - track.LastStateMs >= kStateIntervalMs)
      PublishState(address);
    else
      waiting = true;
  }
  // The timer runs only while some state waits; QueueState starts it again.
  if (!waiting) pendingTimer_.stop();
}

void TMqttPublisher::PublishState(int address) {
  TKVRDevice* device = controller_.FindDevice(address);
  if (!device) {  // removed from the tree meanwhile
    tracks_.erase(address);
    return;
  }
  TTrack& t = tracks_[address];
  // A device that stops answering before its first complete pass is published from its current
  // sample, and with the present time if that has none.
  const TSampleRecord& record = t.HavePass ? t.LastPass : device->Sample;
  const TDateTime time = record.SampleTime > 0 ? record.SampleTime : Now();
  Push(address, "state", Compact(DeviceJson(*device, record, NameOf(*device), Station(), time)),
       true, TMessageKind::State);
  t.LastStateMs = clock_.elapsed();
  t.Pending = false;
  t.Dirty = false;
}

void TMqttPublisher::PublishAlarm(TKVRDevice& device, uint32_t previousAlarm) {
  Push(device.Address, "alarm",
       Compact(AlarmJson(device, previousAlarm, NameOf(device), Station(), Now())), false,
       TMessageKind::Alarm);
}

void TMqttPublisher::Push(int address, const char* leaf, QByteArray payload, bool retain,
                          TMessageKind kind) {
  if (!connection_) return;
  TMqttMessage message;
  message.Topic = DeviceTopic(settings_.TopicBase(), address, leaf);
  message.Payload = std::move(payload);
  message.QoS = settings_.QoS;
  message.Retain = retain;
  message.Kind = kind;
  message.Address = address;
  queue_->Push(std::move(message));
  // Called after the message is in the queue, so that the drain it asks for finds it.
  connection_->ScheduleDrain();
}

}  // namespace scopera
