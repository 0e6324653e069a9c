/*
 * Manages the desktop file that starts the station in the tray at login. WriteAutostart gathers
 * the placement variables, has AutostartEntry build the text, with DesktopExecArgument quoting
 * each part of the command, and saves it at AutostartPath. An empty string from the two builders
 * means that an argument held a line break, and nothing is written then.
 */
#include "autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace scopera {

namespace {
// The settings README's table of places names; the login's environment has none of them.
const char* const kPlacement[] = {"SCOPERA_HOME", "SCOPERA_REGISTRY", "SCOPERA_SYSTEM_DIR",
                                  "SCOPERA_KEY_FILE", "SCOPERA_KEYRING"};

// The characters that make an Exec argument need its quotes.
bool NeedsQuotes(const QString& argument) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  // Without quotes an empty argument would vanish from the command line.
  if (argument.isEmpty()) return true;
  for (const QChar c : argument)
    if (reserved.contains(c)) return true;
  return false;
}
}  // namespace

QString AutostartPath() {
  QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (config.isEmpty()) config = QDir::homePath() + "/.config";
  return config + "/autostart/pl.kvr.scopera.desktop";
}

bool AutostartEnabled() {
  return QFile::exists(AutostartPath());
}

QString DesktopExecArgument(const QString& argument) {
  if (argument.contains('\n') || argument.contains('\r')) return QString();
  QString quoted = argument;
  if (NeedsQuotes(argument)) {
    // Inside the quotes a backslash escapes ", `, $ and itself.
    quoted.clear();
    // This escaping belongs to the quotes and must come before the doubling below, which also
    // doubles the backslashes added here. "a$b" becomes "a\$b" inside its quotes and is stored as
    // "a\\$b"; one backslash in a path ends up as four.
    for (const QChar c : argument) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted = '"' + quoted + '"';
  }
  // The string rules of the format come first when the file is read: a backslash is doubled.
  quoted.replace('\\', "\\\\");
  // A lone "%" would be a field code.
  quoted.replace('%', "%%");
  return quoted;
}

QStringList PlacementSettings() {
  QStringList settings;
  for (const char* name : kPlacement) {
    const QString value = qEnvironmentVariable(name);
    // A variable set to nothing is treated like one that is not set.
    if (!value.isEmpty()) settings.append(QString::fromLatin1(name) + "=" + value);
  }
  return settings;
}

QString AutostartEntry(const QString& program, const QStringList& settings) {
  QStringList exec;
  // Exec runs a program and does not itself take variables, so env sets them first: env
  // SCOPERA_HOME=/srv/kvr /opt/scopera --tray.
  if (!settings.isEmpty()) exec.append("env");
  for (const QString& part : settings + QStringList{program, "--tray"}) {
    const QString argument = DesktopExecArgument(part);
    // One argument that cannot be carried cancels the whole entry, rather than starting the
    // station with a part missing.
    if (argument.isEmpty()) return QString();
    exec.append(argument);
  }
  return QString::fromUtf8(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=KVR Scopera\n"
             "Name[pl]=KVR Scopera\n"
             "Comment=Monitoring and control of KVR HVAC controllers, started in the tray\n"
             "Comment[pl]=Monitoring i sterowanie regulatorów KVR, uruchamiany w zasobniku\n"
             "Exec=") +
         exec.join(' ') +
         "\n"
         "Icon=pl.kvr.scopera\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool WriteAutostart(const QString& program, QString* error) {
  const QString text = AutostartEntry(program, PlacementSettings());
  if (text.isEmpty()) {
    if (error) *error = "a line break in the program's path or settings";
    return false;
  }
  const QString path = AutostartPath();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    if (error) *error = "cannot create " + QFileInfo(path).absolutePath();
    return false;
  }
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves
  // an earlier entry whole.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
    if (error) *error = path + ": " + file.errorString();
    return false;
  }
  return true;
}

bool RemoveAutostart(QString* error) {
  QFile file(AutostartPath());
  // An entry that was never there counts as removed.
  if (!file.exists() || file.remove()) return true;
  if (error) *error = file.fileName() + ": " + file.errorString();
  return false;
}

}  // namespace scopera
