#pragma once

#include <QList>
#include <QPixmap>

namespace scopera {

// The pictures of the communication settings' tree, 16 x 16: 0 an entry, 1 the entry in use,
// 2 the serial ports, 3 the modems, 4 the Internet.
QList<QPixmap> PortImages();

}  // namespace scopera
