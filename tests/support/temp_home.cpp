/*
 * Points the program's environment variables at a temporary folder and puts the earlier values
 * back on destruction. Set saves a value before overwriting it, so a change made past it would not
 * be undone. The file helpers take paths relative to that folder: reading a file that cannot be
 * opened gives an empty array, and writing first makes the folders on the way.
 */
#include "temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace scopera::testing {

void TempHome::Set(const char* name, const QByteArray& value) {
  previous_.push_back({name, {qEnvironmentVariableIsSet(name), qgetenv(name)}});
  qputenv(name, value);
}

TempHome::TempHome() {
  const QByteArray root = dir_.path().toLocal8Bit();
  Set("SCOPERA_HOME", root);
  Set("SCOPERA_REGISTRY", root + "/registry/registry.ini");
  Set("SCOPERA_SYSTEM_DIR", root + "/system");
  Set("SCOPERA_KEY_FILE", root + "/keys/credential.key");
  Set("SCOPERA_KEYRING", "off");
}

TempHome::~TempHome() {
  // Undone newest first, so a name set twice would end at its oldest value. A variable that was
  // not set before is removed, not left empty.
  for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) {
    if (it->second.first)
      qputenv(it->first, it->second.second);
    else
      qunsetenv(it->first);
  }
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
