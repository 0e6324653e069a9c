#pragma once

#include <QString>
#include <QStringList>

#include "platform/ini_file.h"

namespace scopera {

// The few values the station keeps outside its program folder (data-file checksums, user
// seals, remembered login, the event history copy), under the same key paths, value names and
// data as in the Windows registry (HKEY_LOCAL_MACHINE\SOFTWARE\...). One file, readable by its
// owner only: SCOPERA_REGISTRY, or scopera/registry.ini in the user's config location.
class TRegistryStore {
 public:
  TRegistryStore();  // the station's store
  explicit TRegistryStore(const QString& path);

  static QString DefaultPath();

  // See TIniFile::SetDurable; on by default.
  void SetDurable(bool durable) { file_.SetDurable(durable); }

  bool KeyExists(const QString& key) const;
  bool CreateKey(const QString& key);
  bool DeleteKey(const QString& key);  // with the keys below it
  bool ValueExists(const QString& key, const QString& name) const;
  QString ReadString(const QString& key, const QString& name) const;  // "" when missing
  bool WriteString(const QString& key, const QString& name, const QString& data);
  // Several values of one key in one write of the store: (name, data) pairs.
  bool WriteStrings(const QString& key, const QList<std::pair<QString, QString>>& values);
  bool DeleteValue(const QString& key, const QString& name);
  QStringList ValueNames(const QString& key) const;  // in the order they were written

 private:
  static QString Section(const QString& key);
  mutable TIniFile file_;
};

}  // namespace scopera
