/*
 * Builds the service's state messages for systemd and sends each in one call; the 0 passed first
 * keeps NOTIFY_SOCKET set for later calls.
 */
#include "systemd_notify.h"

#include <systemd/sd-daemon.h>

#include <QByteArray>
#include <algorithm>
#include <cstdint>

namespace scopera::systemd_notify {

namespace {
void Notify(const QByteArray& state) {
  sd_notify(0, state.constData());
}

QByteArray StatusLine(const QString& status) {
  QString line = status;
  // A newline would end the STATUS field and start another assignment.
  line.replace('\n', ' ');
  return "STATUS=" + line.toUtf8();
}
}  // namespace

void Ready(const QString& status) {
  Notify("READY=1\n" + StatusLine(status));
}

void Status(const QString& status) {
  Notify(StatusLine(status));
}

void Stopping() {
  Notify("STOPPING=1");
}

int WatchdogMs() {
  uint64_t usec = 0;
  if (sd_watchdog_enabled(0, &usec) <= 0) return 0;
  // Rounds down, so a limit under 1000 microseconds reads as 0, no watchdog.
  return int(std::min<uint64_t>(usec / 1000, INT32_MAX));
}

void Alive() {
  Notify("WATCHDOG=1");
}

}  // namespace scopera::systemd_notify
