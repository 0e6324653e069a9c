#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace scopera {

// SIGTERM, SIGINT and SIGHUP (a logout, a service stop, Ctrl+C in a terminal, a log rotation)
// become a call of OnSignal on the main thread, so that they can start the station's own
// shutdown instead of killing it; what each signal does is the owner's choice. The handler only
// writes the signal's number to a pipe; the event loop reads it through a socket notifier. One
// watcher per process; the handlers it replaced come back when it is destroyed.
class TShutdownSignals : public QObject {
  Q_OBJECT

 public:
  explicit TShutdownSignals(QObject* parent = nullptr);
  ~TShutdownSignals() override;

  // False when the pipe or a handler could not be set up (the signals then act as before).
  bool Installed() const { return notifier_ != nullptr; }
  std::function<void(int signal)> OnSignal;

  static QString Name(int signal);  // "SIGTERM"

 private:
  void ReadPipe();

  int pipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace scopera
