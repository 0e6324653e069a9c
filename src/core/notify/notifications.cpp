/*
 * Carries the station's events to the sender on its own thread. Device reports, link changes,
 * start and stop go through the rules, and the deliveries these return are posted to the sender as
 * queued calls. A single-shot timer wakes the rules when something is next due, on the same
 * monotonic clock that their other calls use. Apply starts and stops the sender; while there is
 * none, events are dropped, and after StationStopping none is started again.
 */
#include "notify/notifications.h"

#include <QDateTime>
#include <QThread>
#include <algorithm>
#include <climits>

#include "devices/device.h"
#include "link/controller.h"
#include "notify/notify_log.h"
#include "notify/notify_queue.h"
#include "notify/notify_sender.h"
#include "notify/sms_channel.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"

namespace scopera {

TNotifications::TNotifications(TController& controller, QObject* parent)
    : QObject(parent), controller_(controller) {
  clock_.start();
  tick_.setSingleShot(true);
  connect(&tick_, &QTimer::timeout, this, &TNotifications::Tick);
}

// After StationStopping the sender is already gone and this returns at once.
TNotifications::~TNotifications() {
  Stop(1000);
}

QString TNotifications::QueuePath() {
  return ProgramFolder() + "notify.queue";
}

QString TNotifications::LogPath() {
  return TNotifyLog::DefaultPath();
}

int TNotifications::QueueSize() const {
  return sender_ ? sender_->QueueSize() : 0;
}

int64_t TNotifications::Sent() const {
  return sender_ ? sender_->Sent() : 0;
}

void TNotifications::Apply(const TNotifySettings& settings) {
  settings_ = settings;
  rules_.SetSettings(settings_);
  // Once the station has stopped, new settings are kept but start nothing.
  if (!settings_.Enabled || stopped_) {
    Stop(1000);
    tick_.stop();
    return;
  }
  if (!sender_) {
    // The rules take the alarm words kept in the queue file only when a sender is about to start;
    // with one running they keep what they know, and the sender just gets the new settings.
    rules_.Seed(TNotifyQueue::ReadAlarms(QueuePath()));
    Start();
  } else {
    // The lambda holds copies, because it runs later on the other thread, when sender_ may have
    // changed or be null.
    TNotifySender* sender = sender_;
    const QString device = ModemDevicePath(settings_.Modem.Port);
    QMetaObject::invokeMethod(
        sender, [sender, settings, device] { sender->Apply(settings, device); },
        Qt::QueuedConnection);
  }
  Reschedule();
}

void TNotifications::Start() {
  thread_ = new QThread;
  thread_->setObjectName("notify");
  // No parent: Qt does not move an object that has one to another thread.
  sender_ = new TNotifySender(QueuePath(), LogPath());
  sender_->moveToThread(thread_);
  connect(thread_, &QThread::finished, sender_, &QObject::deleteLater);
  // With this as the context, Log is called on this object's thread, not on the sender's.
  connect(sender_, &TNotifySender::Problem, this, [this](const QString& text) {
    if (Log) Log(QString::fromUtf8("Powiadomienia: ") + text);
  });
  connect(sender_, &TNotifySender::Attempted, this, &TNotifications::Attempted);
  thread_->start();
  TNotifySender* sender = sender_;
  const TNotifySettings settings = settings_;
  const QString device = ModemDevicePath(settings_.Modem.Port);
  QMetaObject::invokeMethod(
      sender, [sender, settings, device] { sender->Begin(settings, device); },
      Qt::QueuedConnection);
}

// Waits for the sender with events running, then lets its thread go without waiting for it:
// an attempt inside a long time-out ends on its own, and what it did not send stays queued.
void TNotifications::Stop(int limitMs) {
  if (!sender_) return;
  TNotifySender* sender = sender_;
  bool finished = false;
  // Connected before Finish is posted, so the signal cannot be missed. It arrives as a queued call
  // on this thread, while PumpUntil runs the events.
  const QMetaObject::Connection done =
      connect(sender, &TNotifySender::Finished, this, [&finished] { finished = true; });
  QMetaObject::invokeMethod(
      sender, [sender, limitMs] { sender->Finish(limitMs); }, Qt::QueuedConnection);
  if (!PumpUntil([&finished] { return finished; }, limitMs)) {
    // Abort is called directly, since a sender busy in an attempt would not get to a queued call.
    // The wait can thus reach limitMs plus 2000: 7 seconds with the default StopLimitMs.
    sender->Abort();
    PumpUntil([&finished] { return finished; }, 2000);
  }
  // The lambda refers to a local variable, so a late Finished must not reach it after the return.
  disconnect(done);
  disconnect(sender, nullptr, this, nullptr);
  QThread* thread = thread_;
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->quit();
  // If the thread ended before the connect above, its signal has passed and will not delete it.
  // Asking twice does no harm, as deleteLater may be repeated.
  if (thread->isFinished()) thread->deleteLater();
  thread_ = nullptr;
  sender_ = nullptr;
}

void TNotifications::Deliver(const std::vector<TDelivery>& deliveries) {
  if (deliveries.empty() || !sender_) return;
  TNotifySender* sender = sender_;
  QMetaObject::invokeMethod(
      sender, [sender, deliveries] { sender->Take(deliveries); }, Qt::QueuedConnection);
}

// Most reports change nothing the rules wait for; the timer is set again only when they do.
void TNotifications::Reschedule() {
  const qint64 due = sender_ ? rules_.NextDue() : -1;
  if (due < 0) {
    tick_.stop();
    return;
  }
  // The due time alone is not enough: a timer that has fired is inactive and must be set again
  // even for the same time.
  if (tick_.isActive() && due == tickDue_) return;
  tickDue_ = due;
  // A time already past gives 0, the next turn of the event loop. One beyond INT_MAX, about 24
  // days, fires early, and Tick then sets the timer for the rest.
  tick_.start(int(std::clamp<qint64>(due - Mono(), 0, INT_MAX)));
}

void TNotifications::Tick() {
  if (!sender_) return;
  // Devices no longer in the controller leave the rules first, so the tick does not speak of them.
  rules_.KeepOnly([this](int address) { return controller_.FindDevice(address) != nullptr; });
  Deliver(rules_.Tick(Mono(), QDateTime::currentDateTime()));
  Reschedule();
}

void TNotifications::StationStarted() {
  if (!sender_) return;
  // The link reports only its changes; one that never opened is down from the start.
  Deliver(rules_.Link(controller_.Active, controller_.ConnectionName, QDateTime::currentDateTime(),
                      Mono()));
  Deliver(
      rules_.Station(TNotifyKind::StationStart, QString(), QDateTime::currentDateTime(), Mono()));
}

void TNotifications::StationStopping() {
  if (stopped_) return;
  // Set before Stop, which runs events while it waits: device reports and link changes arriving
  // then are turned away by this flag.
  stopped_ = true;
  tick_.stop();
  if (!sender_) return;
  const QString detail = StopSignal.isEmpty()
                             ? QString::fromUtf8("zamknięta przez operatora")
                             : QString::fromUtf8("zatrzymana przez system, %1").arg(StopSignal);
  // Posted before Stop posts Finish; queued calls to one object keep their order, so the sender
  // has the message before it is told to finish.
  Deliver(rules_.Station(TNotifyKind::StationStop, detail, QDateTime::currentDateTime(), Mono()));
  Stop(StopLimitMs);
}

void TNotifications::DeviceReported(TKVRDevice& device, TChangeFlags flags) {
  if (!sender_ || stopped_ || !flags) return;
  TDeviceReport report;
  report.Address = device.Address;
  report.Name = TreeName ? TreeName(device) : device.Name;
  report.Group = GroupOf ? GroupOf(device) : QString();
  report.Answering = !(flags & dcNoAnswer);
  // The alarm word is read before the status word that closes a pass; a change of it is
  // reported as it is read.
  report.AlarmRead = (flags & (dcAlarmCode | dcPassDone)) != 0;
  report.AlarmWord = device.Sample.AlarmWord;
  report.Time = QDateTime::currentDateTime();
  const std::optional<uint32_t> before = rules_.KnownAlarm(report.Address);
  Deliver(rules_.Device(report, Mono()));
  const std::optional<uint32_t> after = rules_.KnownAlarm(report.Address);
  // A first reading counts as a change too, even of 0, because an empty value differs from 0. The
  // word is posted after the deliveries, so the sender has the event before it notes the word.
  if (after && after != before) {
    TNotifySender* sender = sender_;
    const int address = report.Address;
    const uint32_t word = *after;
    QMetaObject::invokeMethod(
        sender, [sender, address, word] { sender->NoteAlarm(address, word); },
        Qt::QueuedConnection);
  }
  Reschedule();
}

void TNotifications::LinkChanged(bool active) {
  if (!sender_ || stopped_) return;
  Deliver(rules_.Link(active, controller_.ConnectionName, QDateTime::currentDateTime(), Mono()));
  Reschedule();
}

}  // namespace scopera
