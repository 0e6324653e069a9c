#pragma once

#include <functional>

namespace scopera {

// Waiting in the station never blocks the event loop: timers, socket events and device
// reports keep running inside these calls, so callers guard against re-entry themselves.
void PumpMessages();
// Pumps until `done` holds (true) or `timeoutMs` passes (false). A negative limit waits for ever.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
void PumpFor(int ms);
// Pumps for `ms` without handling the operator's input: windows repaint and the link's timers
// run, while clicks and keys wait in the queue until the time is up.
void PumpWithoutInputFor(int ms);

}  // namespace scopera
