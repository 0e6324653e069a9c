#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

#include "notify/notify_settings.h"

class QThread;

namespace scopera {

// One test message through one channel, on a thread of its own (the worker of TNotifyProbe).
class TProbeRun : public QObject {
  Q_OBJECT

 public:
  TProbeRun(TNotifySettings settings, TNotifyRecipient recipient, QString modemDevice,
            QString logPath, std::shared_ptr<std::atomic<bool>> stop);
  void Run();

 signals:
  void Done(bool ok, const QString& answer, const QString& plain);

 private:
  TNotifySettings settings_;
  TNotifyRecipient recipient_;
  QString modemDevice_;
  QString logPath_;
  std::shared_ptr<std::atomic<bool>> stop_;
};

// "Testuj": sends a test message to one recipient with the settings being edited, off the
// window's thread, and says what the server or the modem answered. The attempt gets its line in
// the notification log. The running sender and its queue are left alone.
class TNotifyProbe : public QObject {
  Q_OBJECT

 public:
  explicit TNotifyProbe(QObject* parent = nullptr);
  ~TNotifyProbe() override;

  // `modemDevice`: the modem's device path (ModemDevicePath of the settings' port).
  void Start(const TNotifySettings& settings, const TNotifyRecipient& recipient,
             const QString& modemDevice);
  bool Busy() const { return thread_ != nullptr; }

 signals:
  void Done(bool ok, const QString& answer, const QString& plain);

 private:
  void Release();

  QThread* thread_ = nullptr;
  std::shared_ptr<std::atomic<bool>> stop_;
};

}  // namespace scopera
