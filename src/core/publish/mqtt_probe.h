#pragma once

#include <QObject>
#include <QString>

#include "publish/mqtt_settings.h"

class QThread;

namespace scopera {

class TMqttConnection;

// "Testuj": one connection to the broker with the settings being edited, on a thread of its own;
// Done says what happened. The running publisher is left alone (the test has a client id of
// its own and no last will).
class TMqttProbe : public QObject {
  Q_OBJECT

 public:
  explicit TMqttProbe(QObject* parent = nullptr);
  ~TMqttProbe() override;

  void Start(const TMqttSettings& settings);
  bool Busy() const { return thread_ != nullptr; }

 signals:
  void Done(bool ok, const QString& text);

 private:
  void Release();

  QThread* thread_ = nullptr;
};

}  // namespace scopera
