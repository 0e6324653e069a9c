/*
 * Turns the argument list into switch flags, testing each argument against the words on its own,
 * so order and repeats make no difference.
 */
#include "switches.h"

namespace scopera {

TSwitches ParseSwitches(const QStringList& arguments) {
  TSwitches switches;
  for (QString argument : arguments) {
    if (argument == "--tray") switches.Tray = true;
    argument = argument.toLower();
    // argument[0] below needs at least one character.
    if (argument.isEmpty()) continue;
    if (argument[0] == '-' || argument[0] == '/') argument.remove(0, 1);
    if (argument == "dbg") switches.DebugMode = true;
    if (argument == "prod") switches.ProductionMode = true;
    if (argument == "nomon") switches.NoMonitoringData = true;
    if (argument == "advsrv") switches.AdvancedServer = true;
  }
  return switches;
}

}  // namespace scopera
