#include "temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace scopera::testing {

TempHome::TempHome() : previous_(qgetenv("SCOPERA_HOME")) {
  qputenv("SCOPERA_HOME", dir_.path().toLocal8Bit());
}

TempHome::~TempHome() {
  if (previous_.isEmpty())
    qunsetenv("SCOPERA_HOME");
  else
    qputenv("SCOPERA_HOME", previous_);
}

QString TempHome::Path(const QString& relative) const { return dir_.path() + "/" + relative; }

QByteArray TempHome::ReadFile(const QString& relative) const {
  QFile file(Path(relative));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void TempHome::WriteFile(const QString& relative, const QByteArray& bytes) const {
  const QString path = Path(relative);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

}  // namespace scopera::testing
