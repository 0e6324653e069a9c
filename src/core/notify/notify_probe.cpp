/*
 * Sends a single test message on a thread made for it and reports the outcome. TNotifyProbe
 * creates the thread, a TProbeRun on it and a stop flag both share; Run builds the channel, sends,
 * logs and emits Done, which comes back to the probe's thread. Release then lets the thread go, as
 * it also does when the probe is destroyed in mid-test.
 */
#include "notify/notify_probe.h"

#include <QDateTime>
#include <QThread>

#include "notify/hook_channel.h"
#include "notify/mail_channel.h"
#include "notify/notify_log.h"
#include "notify/sms_channel.h"

namespace scopera {

TProbeRun::TProbeRun(TNotifySettings settings, TNotifyRecipient recipient, QString modemDevice,
                     QString logPath, std::shared_ptr<std::atomic<bool>> stop)
    : settings_(std::move(settings)),
      recipient_(std::move(recipient)),
      modemDevice_(std::move(modemDevice)),
      logPath_(std::move(logPath)),
      stop_(std::move(stop)) {}

void TProbeRun::Run() {
  std::unique_ptr<TNotifyChannel> channel;
  switch (recipient_.Channel) {
    case TChannelKind::Mail:
      channel = std::make_unique<TMailChannel>(settings_.Smtp, settings_.CaFile);
      break;
    case TChannelKind::Sms:
      channel = std::make_unique<TSmsChannel>(settings_.Modem, modemDevice_);
      break;
    case TChannelKind::Hook:
      channel = std::make_unique<THookChannel>(settings_.CaFile);
      break;
  }
  TNotifyEvent test;
  test.Kind = TNotifyKind::Test;
  test.Time = QDateTime::currentDateTime();
  TOutgoing out;
  // The time in milliseconds, in base 36, gives each test a new id, so a receiver that drops
  // repeats does not drop a second test.
  out.Id = QString("test-%1").arg(QDateTime::currentMSecsSinceEpoch(), 0, 36);
  out.Station = settings_.StationName();
  out.Events = {test};
  out.Today = QDate::currentDate();
  const TSendResult result = channel->Send(recipient_, out, *stop_);
  const QString answer =
      result.Answer.isEmpty() ? result.Plain : result.Plain + " [" + result.Answer + "]";
  // Logged before Done is emitted, so the line is already there for whoever rereads the log on
  // that signal.
  TNotifyLog(logPath_).Append(
      recipient_.Label(), QString::fromUtf8("TEST powiadomień"),
      result.Ok ? QString::fromUtf8("test: wysłane") : QString::fromUtf8("test: błąd"), answer);
  emit Done(result.Ok, result.Answer, result.Plain);
}

TNotifyProbe::TNotifyProbe(QObject* parent) : QObject(parent) {}

TNotifyProbe::~TNotifyProbe() {
  Release();
}

void TNotifyProbe::Start(const TNotifySettings& settings, const TNotifyRecipient& recipient,
                         const QString& modemDevice) {
  // One test at a time: a Start during another is ignored, without a signal.
  if (thread_) return;
  // A new flag for each test. A run left behind still holds its own, set to true; reusing that one
  // would cancel its stop.
  stop_ = std::make_shared<std::atomic<bool>>(false);
  thread_ = new QThread;
  thread_->setObjectName("notify-test");
  auto* run = new TProbeRun(settings, recipient, modemDevice, TNotifyLog::DefaultPath(), stop_);
  run->moveToThread(thread_);
  connect(thread_, &QThread::finished, run, &QObject::deleteLater);
  connect(run, &TProbeRun::Done, this,
          [this](bool ok, const QString& answer, const QString& plain) {
            // Released first, so that Busy is already false in the handlers of Done and one of
            // them may call Start.
            Release();
            emit Done(ok, answer, plain);
          });
  thread_->start();
  QMetaObject::invokeMethod(run, &TProbeRun::Run, Qt::QueuedConnection);
}

// Never waits: a test inside a long time-out is told to stop and left to end on its own.
void TNotifyProbe::Release() {
  if (!thread_) return;
  // The run shares ownership of the flag, so it stays valid for a Send still in progress after the
  // probe is gone.
  if (stop_) *stop_ = true;
  QThread* thread = thread_;
  thread_ = nullptr;
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->quit();
  // Covers a thread that ended before the connect above and so will not signal again.
  if (thread->isFinished()) thread->deleteLater();
}

}  // namespace scopera
