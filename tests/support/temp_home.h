#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace scopera::testing {

// A fresh installation for one test: the program folder (SCOPERA_HOME), the registry store
// (SCOPERA_REGISTRY), the system folder (SCOPERA_SYSTEM_DIR) and the credential key file
// (SCOPERA_KEY_FILE) all in a temporary folder, and the desktop keyring left alone
// (SCOPERA_KEYRING=off), while the object lives.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  QString Path(const QString& relative = QString()) const;
  QString RegistryPath() const { return Path("registry/registry.ini"); }
  QString SystemPath(const QString& relative = QString()) const {
    return Path("system/" + relative);
  }
  QByteArray ReadFile(const QString& relative) const;
  void WriteFile(const QString& relative, const QByteArray& bytes) const;

 private:
  void Set(const char* name, const QByteArray& value);

  QTemporaryDir dir_;
  std::vector<std::pair<const char*, std::pair<bool, QByteArray>>> previous_;
};

}  // namespace scopera::testing
