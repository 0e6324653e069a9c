#include "mqtt_connection.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "publish/mqtt_payload.h"
#include "publish/publish_queue.h"

namespace scopera {

namespace {
constexpr int kKeepAliveSeconds = 30;
// Messages handed to libmosquitto and not yet acknowledged; enough to keep a local broker busy,
// few enough that a broken link leaves little to send again.
constexpr int kWindow = 100;
// A connection that has neither failed nor been accepted by then is given up and tried again.
constexpr int kConnectLimitMs = 20000;
constexpr int kProbeLimitMs = 10000;
const QByteArray kOnline = "online";
const QByteArray kOffline = "offline";

std::once_flag libraryReady;

bool Permanent(int rc) {
  return rc == MOSQ_ERR_INVAL || rc == MOSQ_ERR_PAYLOAD_SIZE || rc == MOSQ_ERR_MALFORMED_UTF8 ||
         rc == MOSQ_ERR_OVERSIZE_PACKET || rc == MOSQ_ERR_QOS_NOT_SUPPORTED;
}
}  // namespace

TMqttConnection::TMqttConnection(TMqttSettings settings, std::shared_ptr<TPublishQueue> queue,
                                 TMode mode)
    : settings_(std::move(settings)),
      queue_(std::move(queue)),
      mode_(mode),
      pauseMs_(std::max(1, settings_.RetryMinMs)) {
  std::call_once(libraryReady, [] { mosquitto_lib_init(); });
  // The timers are children, so they move to the connection's thread with it.
  housekeeping_.setParent(this);
  retry_.setParent(this);
  finishLimit_.setParent(this);
  housekeeping_.setInterval(1000);
  retry_.setSingleShot(true);
  retry_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire a pause 5 % early
  finishLimit_.setSingleShot(true);
  connect(&housekeeping_, &QTimer::timeout, this, &TMqttConnection::Housekeeping);
  connect(&retry_, &QTimer::timeout, this, &TMqttConnection::Attempt);
  connect(&finishLimit_, &QTimer::timeout, this, [this] {
    if (mode_ == TMode::Probe && !probeReported_) {
      probeReported_ = true;
      emit ProbeDone(false, QString::fromUtf8("Broker %1 nie odpowiada.").arg(Endpoint()));
    }
    Conclude();
  });
}

TMqttConnection::~TMqttConnection() {
  Unwatch();
  if (mosq_) mosquitto_destroy(mosq_);
}

QString TMqttConnection::Endpoint() const {
  return settings_.Host + ":" + QString::number(settings_.Port);
}

QString TMqttConnection::ErrorText(int rc, int savedErrno) const {
  QString text = rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(savedErrno))
                                      : QString::fromUtf8(mosquitto_strerror(rc));
  if (!lastLog_.isEmpty() && (rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE ||
                              lastLog_.contains("OpenSSL") || lastLog_.contains("TLS")))
    text += " (" + lastLog_ + ")";
  return text;
}

void TMqttConnection::OnConnect(mosquitto* mosq, void* self, int rc) {
  auto* c = static_cast<TMqttConnection*>(self);
  c->connackRc_ = rc;
  if (rc != 0) return;  // the call that read the refusal fails and the link is let go there
  c->connected_ = true;
  c->pauseMs_ = std::max(1, c->settings_.RetryMinMs);
  if (c->mode_ == TMode::Publish) {
    const QByteArray topic = StatusTopic(c->settings_.TopicBase());
    mosquitto_publish(mosq, nullptr, topic.constData(), kOnline.size(), kOnline.constData(), 1,
                      true);
    // Drained from the event loop, after libmosquitto has queued again what the broken
    // connection left unacknowledged: those are older.
    c->ScheduleDrain();
    emit c->Connected();
  }
}

void TMqttConnection::OnDisconnect(mosquitto*, void* self, int) {
  static_cast<TMqttConnection*>(self)->connected_ = false;
}

void TMqttConnection::OnPublish(mosquitto*, void* self, int mid) {
  auto* c = static_cast<TMqttConnection*>(self);
  if (mid == c->offlineMid_) c->offlineAcked_ = true;
  if (c->inflight_.erase(mid)) {
    ++c->delivered_;
    c->drainDue_ = true;
  } else {
    c->early_.insert(mid);
  }
}

void TMqttConnection::OnLog(mosquitto*, void* self, int level, const char* text) {
  if (level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING))
    static_cast<TMqttConnection*>(self)->lastLog_ = QString::fromUtf8(text);
}

bool TMqttConnection::Setup() {
  const QString station = settings_.TopicBase().section('/', -1);
  QString id = "scopera-" + station;
  // A test must not take the place of the running publisher at the broker.
  if (mode_ == TMode::Probe)
    id += QString("-test-%1").arg(QRandomGenerator::global()->bounded(1000000));
  mosq_ = mosquitto_new(id.toUtf8().constData(), true, this);
  if (!mosq_) {
    setupError_ = "libmosquitto could not make a client";
    return false;
  }
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_connect_callback_set(mosq_, &TMqttConnection::OnConnect);
  mosquitto_disconnect_callback_set(mosq_, &TMqttConnection::OnDisconnect);
  mosquitto_publish_callback_set(mosq_, &TMqttConnection::OnPublish);
  mosquitto_log_callback_set(mosq_, &TMqttConnection::OnLog);
  mosquitto_max_inflight_messages_set(mosq_, kWindow);
  // Publish-only: no subscription is ever made and no message callback is set, so nothing the
  // broker sends can reach the controllers.
  if (!settings_.User.isEmpty()) {
    const QByteArray user = settings_.User.toUtf8();
    const QByteArray password = settings_.Password.toUtf8();
    mosquitto_username_pw_set(mosq_, user.constData(),
                              settings_.Password.isEmpty() ? nullptr : password.constData());
  }
  if (mode_ == TMode::Publish) {
    const QByteArray topic = StatusTopic(settings_.TopicBase());
    if (mosquitto_will_set(mosq_, topic.constData(), kOffline.size(), kOffline.constData(), 1,
                           true) != MOSQ_ERR_SUCCESS) {
      setupError_ = "invalid topic " + QString::fromUtf8(topic);
      return false;
    }
  }
  if (settings_.Tls) {
    int rc = MOSQ_ERR_SUCCESS;
    if (settings_.CaFile.isEmpty()) {
      rc = mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    } else if (!QFileInfo(settings_.CaFile).isReadable()) {
      setupError_ = "CA file " + settings_.CaFile + " cannot be read";
      return false;
    } else {
      const QByteArray ca = settings_.CaFile.toLocal8Bit();
      rc = mosquitto_tls_set(mosq_, ca.constData(), nullptr, nullptr, nullptr, nullptr);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
      setupError_ = "CA file " + settings_.CaFile + " cannot be used: " + mosquitto_strerror(rc);
      return false;
    }
  }
  return true;
}

void TMqttConnection::Begin() {
  if (mode_ == TMode::Probe) finishLimit_.start(kProbeLimitMs);
  Attempt();
}

void TMqttConnection::Attempt() {
  if (finish_ != TFinish::No && mode_ == TMode::Publish) return;
  if (!mosq_ && !Setup()) {
    if (mosq_) {
      mosquitto_destroy(mosq_);
      mosq_ = nullptr;
    }
    LinkLost(setupError_, true, true);
    return;
  }
  ++attempts_;
  connackRc_ = -1;
  lastLog_.clear();
  const QByteArray host = settings_.Host.toUtf8();
  errno = 0;
  const int rc =
      mosquitto_connect_async(mosq_, host.constData(), settings_.Port, kKeepAliveSeconds);
  const int savedErrno = errno;
  if (rc != MOSQ_ERR_SUCCESS) {
    LinkLost(ErrorText(rc, savedErrno), false);
    return;
  }
  linkUp_ = true;
  connecting_.start();
  Watch();
  housekeeping_.start();
  AfterCall(MOSQ_ERR_SUCCESS);
}

void TMqttConnection::Watch() {
  Unwatch();
  const int fd = mosquitto_socket(mosq_);
  if (fd < 0) return;
  watchedSocket_ = fd;
  read_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  write_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
  connect(read_, &QSocketNotifier::activated, this, [this] {
    errno = 0;
    AfterCall(mosquitto_loop_read(mosq_, 1));
  });
  connect(write_, &QSocketNotifier::activated, this, [this] {
    errno = 0;
    AfterCall(mosquitto_loop_write(mosq_, 1));
  });
  write_->setEnabled(mosquitto_want_write(mosq_));
}

void TMqttConnection::Unwatch() {
  for (QSocketNotifier** notifier : {&read_, &write_}) {
    if (!*notifier) continue;
    (*notifier)->setEnabled(false);
    delete *notifier;
    *notifier = nullptr;
  }
  watchedSocket_ = -1;
}

void TMqttConnection::AfterCall(int rc) {
  const int savedErrno = errno;
  if (!linkUp_) return;
  const bool socketGone = mosquitto_socket(mosq_) != watchedSocket_;
  if (rc != MOSQ_ERR_SUCCESS || socketGone) {
    const bool refused = connackRc_ > 0 || rc == MOSQ_ERR_CONN_REFUSED || rc == MOSQ_ERR_AUTH;
    QString reason;
    if (connackRc_ > 0)
      reason = QString::fromUtf8(mosquitto_connack_string(connackRc_));
    else if (rc != MOSQ_ERR_SUCCESS)
      reason = ErrorText(rc, savedErrno);
    else
      reason = "the broker stopped answering";
    LinkLost(reason, refused);
    return;
  }
  if (drainDue_) {
    drainDue_ = false;
    Drain();
    return;
  }
  if (write_) write_->setEnabled(mosquitto_want_write(mosq_));
  Advance();
}

void TMqttConnection::LinkLost(const QString& reason, bool refused, bool settings) {
  Unwatch();
  housekeeping_.stop();
  connected_ = false;
  linkUp_ = false;
  early_.clear();
  // QoS 0 messages still in libmosquitto's hands went with the socket; QoS 1 ones it keeps and
  // sends again on the next connection.
  for (auto it = inflight_.begin(); it != inflight_.end();) {
    if (it->second == 0) {
      ++lost_;
      it = inflight_.erase(it);
    } else {
      ++it;
    }
  }
  if (mode_ == TMode::Probe) {
    if (!probeReported_) {
      probeReported_ = true;
      const char* text = settings  ? "Ustawienia nie pozwalają połączyć się z brokerem %1: %2"
                         : refused ? "Broker %1 odrzucił połączenie: %2"
                                   : "Brak połączenia z brokerem %1: %2";
      emit ProbeDone(false, QString::fromUtf8(text).arg(Endpoint(), reason));
    }
    Conclude();
    return;
  }
  if (finish_ != TFinish::No) {
    Conclude();
    return;
  }
  emit Disconnected(reason, refused, settings);
  ScheduleRetry(refused);
}

// A growing pause: the shortest after the first failure, doubled after each further one, never
// above the longest. A refusal waits the longest at once: asking again with the same password
// cannot help, and a broker must not see a storm of failed logins.
void TMqttConnection::ScheduleRetry(bool refused) {
  const int longest = std::max(settings_.RetryMaxMs, settings_.RetryMinMs);
  retry_.start(refused ? longest : pauseMs_);
  if (!refused) pauseMs_ = std::min(pauseMs_ * 2, longest);
}

void TMqttConnection::Housekeeping() {
  if (!mosq_ || !linkUp_) return;
  if (!connected_ && connecting_.elapsed() > kConnectLimitMs) {
    LinkLost("no answer from the broker", false);
    return;
  }
  errno = 0;
  mosquitto_loop_misc(mosq_);  // keep-alive; a silent broker closes the socket, seen below
  AfterCall(MOSQ_ERR_SUCCESS);
}

void TMqttConnection::ScheduleDrain() {
  if (!drainScheduled_.exchange(true))
    QMetaObject::invokeMethod(this, &TMqttConnection::Drain, Qt::QueuedConnection);
}

void TMqttConnection::Drain() {
  drainScheduled_ = false;
  if (!connected_ || !mosq_ || mode_ != TMode::Publish) return;
  if (finish_ == TFinish::Offline || finish_ == TFinish::Done) return;
  while (int(inflight_.size()) < kWindow) {
    std::optional<TMqttMessage> message = queue_->TakeFront();
    if (!message) break;
    int mid = 0;
    const int rc =
        mosquitto_publish(mosq_, &mid, message->Topic.constData(), int(message->Payload.size()),
                          message->Payload.constData(), message->QoS, message->Retain);
    if (rc == MOSQ_ERR_SUCCESS) {
      // A QoS 0 message may already be written, and told, before the call returns.
      if (early_.erase(mid))
        ++delivered_;
      else
        inflight_[mid] = message->QoS;
      continue;
    }
    if (rc == MOSQ_ERR_NO_CONN) {
      queue_->PutBackFront(std::move(*message));
      break;
    }
    if (Permanent(rc)) {
      ++lost_;  // can never be sent: a topic or payload the protocol refuses
      continue;
    }
    // The write broke the link: libmosquitto keeps a QoS 1 message for the next connection.
    if (message->QoS > 0 && mid)
      inflight_[mid] = message->QoS;
    else
      ++lost_;
    break;
  }
  AfterCall(MOSQ_ERR_SUCCESS);
}

void TMqttConnection::Finish(int limitMs) {
  if (mode_ != TMode::Publish || finish_ != TFinish::No) return;
  finish_ = TFinish::Draining;
  retry_.stop();
  finishLimit_.start(std::max(0, limitMs));
  if (!connected_) {
    Conclude();
    return;
  }
  Drain();
}

// The steps of a clean end: what waits is sent and acknowledged, then "offline" (the will only
// speaks for a connection that breaks), then the disconnection.
void TMqttConnection::Advance() {
  if (mode_ == TMode::Probe) {
    if (connected_ && !probeReported_) {
      probeReported_ = true;
      emit ProbeDone(true, QString::fromUtf8("Połączono z brokerem %1.").arg(Endpoint()));
      Conclude();
    }
    return;
  }
  if (finish_ == TFinish::Draining && connected_ && inflight_.empty() && queue_->Size() == 0) {
    const QByteArray topic = StatusTopic(settings_.TopicBase());
    offlineAcked_ = false;
    mosquitto_publish(mosq_, &offlineMid_, topic.constData(), kOffline.size(), kOffline.constData(),
                      1, true);
    finish_ = TFinish::Offline;
    if (write_) write_->setEnabled(mosquitto_want_write(mosq_));
    return;
  }
  if (finish_ == TFinish::Offline && offlineAcked_) Conclude();
}

void TMqttConnection::Conclude() {
  if (finish_ == TFinish::Done) return;
  if (mosq_ && connected_) {
    if (mode_ == TMode::Publish && finish_ != TFinish::Offline) {
      const QByteArray topic = StatusTopic(settings_.TopicBase());
      mosquitto_publish(mosq_, nullptr, topic.constData(), kOffline.size(), kOffline.constData(), 1,
                        true);
    }
    mosquitto_disconnect(mosq_);
    mosquitto_loop_write(mosq_, 1);
  }
  finish_ = TFinish::Done;
  connected_ = false;
  linkUp_ = false;
  Unwatch();
  housekeeping_.stop();
  retry_.stop();
  finishLimit_.stop();
  emit Finished();
}

void ReleaseConnectionThread(QThread* thread) {
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->quit();
  if (thread->isFinished()) thread->deleteLater();  // deleting later twice is harmless
}

}  // namespace scopera
