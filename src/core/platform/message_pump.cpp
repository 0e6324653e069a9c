#include "message_pump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace scopera {

namespace {
// Sleeps until something happens or `ms` pass, then handles what came; the condition is seen
// right after the event that made it true.
void WaitForEvents(int ms, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents) {
  if (!QCoreApplication::instance()) {
    QThread::msleep(ms);
    return;
  }
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(ms);
  QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
}
}  // namespace

void PumpMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                        : QDeadlineTimer(timeoutMs));
  PumpMessages();
  while (!done()) {
    if (deadline.hasExpired()) return false;
    // Short slices, so the condition is seen soon after it changes without spinning a core.
    const qint64 left = deadline.isForever() ? 5 : deadline.remainingTime();
    WaitForEvents(int(std::clamp<qint64>(left, 1, 5)));
  }
  return true;
}

void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

void PumpWithoutInputFor(int ms) {
  const QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired())
    WaitForEvents(int(std::clamp<qint64>(deadline.remainingTime(), 1, 5)),
                  QEventLoop::ExcludeUserInputEvents);
}

}  // namespace scopera
