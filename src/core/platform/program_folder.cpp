#include "program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace scopera {

namespace {
QString WithSlash(QString path) {
  if (!path.endsWith('/')) path += '/';
  return path;
}
}  // namespace

QString ProgramFolder() {
  const QString home = qEnvironmentVariable("SCOPERA_HOME");
  if (!home.isEmpty()) return WithSlash(QDir(home).absolutePath());
  if (QCoreApplication::instance()) return WithSlash(QCoreApplication::applicationDirPath());
  return WithSlash(QDir::currentPath());
}

QString LibraryDir() {
  const QString dir = ProgramFolder() + "Library/";
  QDir().mkpath(dir);
  return dir;
}

QString MonitoringDir() { return ProgramFolder() + "Monitoring/"; }

QString SystemDir() {
  QString dir = qEnvironmentVariable("SCOPERA_SYSTEM_DIR");
  if (dir.isEmpty())
    dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/scopera-system";
  dir = WithSlash(QDir(dir).absolutePath());
  QDir().mkpath(dir);
  return dir;
}

}  // namespace scopera
