#pragma once

#include <QString>

namespace scopera {

// What systemd hears of the service, a unit of Type=notify (sd_notify(3)): that it is ready,
// a line of status, that it stops, and the watchdog's pings. Started without systemd (no
// NOTIFY_SOCKET), every call does nothing.
namespace systemd_notify {

void Ready(const QString& status);
void Status(const QString& status);
void Stopping();
// The watchdog's time-out the unit asks for (WatchdogSec=) in ms; 0 without one.
int WatchdogMs();
void Alive();

}  // namespace systemd_notify

}  // namespace scopera
