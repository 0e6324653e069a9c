/*
 * Keeps registry-style keys in an INI file: a key path becomes a section name and its values the
 * entries of that section. Each call that takes a key passes it through Section() and leaves the
 * reading or writing to file_, which the constructor marks private first.
 */
#include "registry_store.h"

#include <QStandardPaths>

namespace scopera {

namespace {
const QString kRoot = "HKEY_LOCAL_MACHINE\\";
}

QString TRegistryStore::DefaultPath() {
  const QString path = qEnvironmentVariable("SCOPERA_REGISTRY");
  if (!path.isEmpty()) return path;
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/scopera/registry.ini";
}

TRegistryStore::TRegistryStore() : TRegistryStore(DefaultPath()) {}

TRegistryStore::TRegistryStore(const QString& path) : file_(path) { file_.SetPrivate(true); }

// Callers pass the key without the root: "SOFTWARE\X" names the section
// "HKEY_LOCAL_MACHINE\SOFTWARE\X".
QString TRegistryStore::Section(const QString& key) { return kRoot + key; }

bool TRegistryStore::KeyExists(const QString& key) const {
  return file_.SectionExists(Section(key));
}

bool TRegistryStore::CreateKey(const QString& key) { return file_.AddSection(Section(key)); }

bool TRegistryStore::DeleteKey(const QString& key) {
  const QString section = Section(key);
  bool ok = true;
  for (const QString& name : file_.ReadSections()) {
    // The added backslash limits the prefix match to subkeys: deleting "SOFTWARE\A" takes
    // "SOFTWARE\A\B" but leaves "SOFTWARE\AB". EraseSection stands before "&& ok" so that one
    // failure does not skip the remaining sections.
    if (name.compare(section, Qt::CaseInsensitive) == 0 ||
        name.startsWith(section + "\\", Qt::CaseInsensitive))
      ok = file_.EraseSection(name) && ok;
  }
  return ok;
}

bool TRegistryStore::ValueExists(const QString& key, const QString& name) const {
  return file_.ValueExists(Section(key), name);
}

QString TRegistryStore::ReadString(const QString& key, const QString& name) const {
  return file_.ReadString(Section(key), name, QString());
}

bool TRegistryStore::WriteString(const QString& key, const QString& name, const QString& data) {
  return file_.WriteString(Section(key), name, data);
}

bool TRegistryStore::WriteStrings(const QString& key,
                                  const QList<std::pair<QString, QString>>& values) {
  return file_.WriteStrings(Section(key), values);
}

bool TRegistryStore::DeleteValue(const QString& key, const QString& name) {
  // A key in TIniFile's terms is a single value here, so the rest of the section stays.
  return file_.DeleteKey(Section(key), name);
}

QStringList TRegistryStore::ValueNames(const QString& key) const {
  return file_.ReadSection(Section(key));
}

}  // namespace scopera
