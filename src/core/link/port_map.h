#pragma once

#include <QString>

namespace scopera {

// Which device a port number stands for. Library/ports.map may name it ("COM3=/dev/ttyUSB0",
// one per line, a pty allowed); without an entry, COMn is the n-th of the machine's serial
// ports sorted by path. Empty when there is no such port.
QString ResolvePortPath(int port);

}  // namespace scopera
