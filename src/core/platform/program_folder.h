#pragma once

#include <QString>

namespace scopera {

// The program folder holds Library/, Monitoring/, Alarm.log and the data.ds* files.
// It is the executable's folder unless SCOPERA_HOME names another one. Paths end with "/".
QString ProgramFolder();
QString LibraryDir();     // ProgramFolder() + "Library/", created when missing
QString MonitoringDir();  // ProgramFolder() + "Monitoring/"

// Files that must outlive a deleted program folder (the event history) live in a system folder
// outside it: SCOPERA_SYSTEM_DIR, or "scopera-system" in the user's data location. Created when
// missing; ends with "/".
QString SystemDir();

}  // namespace scopera
