#pragma once

#include <QString>

namespace scopera::testing {

class TempHome;

// Sets the station of `home` on its serial link: COM1 is the pty that kvr-sim makes at the
// returned path (home's "kvr-link"), with the short time-out and pull delay of the tests. The
// rest of Main.cfg stays as it is.
QString UseSerialLink(const TempHome& home);

}  // namespace scopera::testing
