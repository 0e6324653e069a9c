#pragma once

#include <QStringList>

namespace scopera {

// The four command-line switches. Each argument is lower-cased and loses one leading "-" or
// "/"; what is left must be the switch word exactly. Anything else is ignored. "--tray", with
// its two minus signs never one of them, is taken as it stands, as "--help" is.
struct TSwitches {
  bool DebugMode = false;         // "dbg"
  bool ProductionMode = false;    // "prod"
  bool NoMonitoringData = false;  // "nomon"
  bool AdvancedServer = false;    // "advsrv"
  bool Tray = false;              // "--tray": started hidden in the tray
};

// `arguments` without the program's own name.
TSwitches ParseSwitches(const QStringList& arguments);

}  // namespace scopera
