/*
 * Tries the broker on a thread of its own and hands the result back through a signal to the thread
 * of this object, where the worker thread is released.
 */
#include "mqtt_probe.h"

#include <QThread>
#include <memory>

#include "publish/mqtt_connection.h"
#include "publish/publish_queue.h"

namespace scopera {

TMqttProbe::TMqttProbe(QObject* parent) : QObject(parent) {}

TMqttProbe::~TMqttProbe() {
  Release();
}

void TMqttProbe::Start(const TMqttSettings& settings) {
  // A test still running makes a second Start do nothing.
  if (thread_) return;
  thread_ = new QThread;
  thread_->setObjectName("mqtt-test");
  auto* connection = new TMqttConnection(settings, std::make_shared<TPublishQueue>(1),
                                         TMqttConnection::TMode::Probe);
  connection->moveToThread(thread_);
  connect(thread_, &QThread::finished, connection, &QObject::deleteLater);
  connect(connection, &TMqttConnection::ProbeDone, this, [this](bool ok, const QString& text) {
    // Released first, so that a slot of Done finds Busy false and may start the next test.
    Release();
    emit Done(ok, text);
  });
  thread_->start();
  QMetaObject::invokeMethod(connection, &TMqttConnection::Begin, Qt::QueuedConnection);
}

void TMqttProbe::Release() {
  if (!thread_) return;
  ReleaseConnectionThread(thread_);
  thread_ = nullptr;
}

}  // namespace scopera
