#pragma once

#include <QString>

namespace scopera {

// The program folder holds Library/, Monitoring/, Alarm.log and the data.ds* files.
// SCOPERA_HOME names it when set. Otherwise it is the executable's folder, as on a build or a
// copied folder; an installed station (its executable under /usr, or in a folder the user may
// not write) uses the user's data folder instead (DataFolder()), created on first use with
// its Library/, Monitoring/ and default files. Paths end with "/".
QString ProgramFolder();
QString LibraryDir();     // ProgramFolder() + "Library/", created when missing
QString MonitoringDir();  // ProgramFolder() + "Monitoring/"

// "scopera" in the user's data location ($XDG_DATA_HOME, else ~/.local/share); ends with "/".
QString DataFolder();

// Whether an executable in `folder` is an installed copy: one under /usr, or one in a folder
// whose permission bits do not let this user write. The bits are read rather than asked of the
// kernel, so that root, who may write anywhere, still tells an installed folder from a build.
bool IsInstalledLocation(const QString& folder);

// Creates the data folder's Library/ and Monitoring/ and the files a new installation starts
// with, leaving anything already there as it is. False when the folder cannot be made.
bool PrepareDataFolder(const QString& folder);

// Files that must outlive a deleted program folder (the event history) live in a system folder
// outside it: SCOPERA_SYSTEM_DIR, or "scopera-system" in the user's data location. Created when
// missing; ends with "/".
QString SystemDir();

}  // namespace scopera
