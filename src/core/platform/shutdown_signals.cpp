#include "shutdown_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QString>
#include <cerrno>
#include <csignal>

namespace scopera {

namespace {
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe, for the handler; -1 while no watcher exists.
volatile sig_atomic_t writeEnd = -1;
struct sigaction previous[3];

// Only async-signal-safe calls here: write() of one byte, errno kept for the interrupted code.
// A full pipe drops the byte; the signals already in it will close the station all the same.
void Handler(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  if (writeEnd >= 0) {
    const ssize_t written = ::write(writeEnd, &byte, 1);
    static_cast<void>(written);
  }
  errno = saved;
}
}  // namespace

TShutdownSignals::TShutdownSignals(QObject* parent) : QObject(parent) {
  if (writeEnd >= 0) return;  // one watcher per process
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipe_[0] = pipe_[1] = -1;
    return;
  }
  writeEnd = pipe_[1];
  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TShutdownSignals::ReadPipe);
  struct sigaction action = {};
  action.sa_handler = Handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous[i]);
}

TShutdownSignals::~TShutdownSignals() {
  if (!notifier_) return;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous[i], nullptr);
  writeEnd = -1;
  notifier_.reset();
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

void TShutdownSignals::ReadPipe() {
  unsigned char bytes[16];
  ssize_t n;
  while ((n = ::read(pipe_[0], bytes, sizeof bytes)) > 0)
    for (ssize_t i = 0; i < n; ++i)
      if (OnSignal) OnSignal(bytes[i]);
}

QString TShutdownSignals::Name(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + QString::number(signal);
  }
}

}  // namespace scopera
