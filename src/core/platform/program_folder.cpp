/*
 * Chooses the folder the station keeps its files in and builds the paths below it, each ending in
 * a slash so a name can be appended directly. SCOPERA_HOME comes first, then the executable's own
 * folder; if that counts as installed, a data folder of the user's takes its place and is filled
 * on first use. The library and monitoring paths follow this choice, while SystemDir has its own
 * variable.
 */
#include "program_folder.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <vector>

namespace scopera {

namespace {
QString WithSlash(QString path) {
  if (!path.endsWith('/')) path += '/';
  return path;
}

bool InGroup(gid_t group) {
  // The effective group need not appear in the supplementary list, so it is compared separately.
  if (getegid() == group) return true;
  // A size of zero only asks for the number of groups, which sizes the buffer for the second call.
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(count);
  const int got = getgroups(count, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[i] == group) return true;
  return false;
}

// What a new installation finds in Library/ports.map: how to name its ports. The lines are
// comments to the port map, which only takes lines that begin with a port name.
constexpr char kPortsMapTemplate[] =
    "# Serial ports of the station, one per line: COMn=device, for example\n"
    "#   COM1=/dev/ttyUSB0\n"
    "# A port number without a line here is the n-th serial port of the machine, sorted by\n"
    "# path. The user needs to be in the group dialout to open a serial port.\n";

// The data folder is filled once per run; later calls only return its name.
void PrepareOnce(const QString& folder) {
  static QMutex mutex;
  static QString prepared;
  QMutexLocker lock(&mutex);
  if (prepared == folder) return;
  // Noted before the attempt, so a failure is warned about once and not tried again for the same
  // folder.
  prepared = folder;
  if (!PrepareDataFolder(folder)) qWarning("Cannot create the data folder %s", qPrintable(folder));
}
}  // namespace

bool IsInstalledLocation(const QString& folder) {
  const QString path = QDir::cleanPath(QDir(folder).absolutePath());
  if (path == "/usr" || path.startsWith("/usr/")) return true;
  const QByteArray name = QFile::encodeName(path);
  struct stat info {};
  if (::stat(name.constData(), &info) != 0) return true;  // nothing could be written there
  struct statvfs volume {};
  // Permission bits can still grant writing on a volume mounted read-only, so the mount is asked
  // first.
  if (::statvfs(name.constData(), &volume) == 0 && (volume.f_flag & ST_RDONLY)) return true;
  // Only the first class that fits decides, as in the system's own check: with mode 0575 the owner
  // may not write, even if the group may.
  if (info.st_uid == geteuid()) return !(info.st_mode & S_IWUSR);
  if (InGroup(info.st_gid)) return !(info.st_mode & S_IWGRP);
  return !(info.st_mode & S_IWOTH);
}

QString DataFolder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
  return WithSlash(QDir(base).absolutePath()) + "scopera/";
}

bool PrepareDataFolder(const QString& folder) {
  const QDir dir(folder);
  if (!dir.mkpath("Library") || !dir.mkpath("Monitoring")) return false;
  QFile ports(dir.filePath("Library/ports.map"));
  if (ports.exists()) return true;
  // NewOnly refuses a file that appeared since the check, so a user's port map is not overwritten.
  // The literal's closing zero is not written, hence the size less one.
  return ports.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
         ports.write(kPortsMapTemplate) == qint64(sizeof kPortsMapTemplate - 1);
}

QString ProgramFolder() {
  const QString home = qEnvironmentVariable("SCOPERA_HOME");
  if (!home.isEmpty()) return WithSlash(QDir(home).absolutePath());
  // The executable's path needs an application object; before there is one, the current folder
  // serves.
  if (!QCoreApplication::instance()) return WithSlash(QDir::currentPath());
  // Where the executable lies does not change during a run.
  static const bool installed = IsInstalledLocation(QCoreApplication::applicationDirPath());
  if (!installed) return WithSlash(QCoreApplication::applicationDirPath());
  const QString data = DataFolder();
  PrepareOnce(data);
  return data;
}

QString LibraryDir() {
  const QString dir = ProgramFolder() + "Library/";
  // Created here because only the data folder is prepared beforehand, not one from SCOPERA_HOME or
  // beside the executable.
  QDir().mkpath(dir);
  return dir;
}

QString MonitoringDir() {
  return ProgramFolder() + "Monitoring/";
}

QString SystemDir() {
  QString dir = qEnvironmentVariable("SCOPERA_SYSTEM_DIR");
  if (dir.isEmpty())
    dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/scopera-system";
  dir = WithSlash(QDir(dir).absolutePath());
  QDir().mkpath(dir);
  return dir;
}

}  // namespace scopera
