/*
 * Joins the system's serial ports with the COM numbers of a text file into one numbered list and
 * hands out entries of it. TPortMap reads the file into number entries and modem marks, and
 * rewrites a line when a number is assigned. TPortCatalogue numbers the ports in its constructor
 * from the map as it stands then, so Load has to come first. Later calls search that list;
 * EntryForDevice may add to it, and Pin writes a chosen number back through the map, which must
 * outlive the catalogue.
 */
#include "port_catalogue.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSerialPortInfo>
#include <algorithm>

#include "platform/program_folder.h"

namespace scopera {

namespace {
const QRegularExpression kComKey("^COM([0-9]{1,3})$", QRegularExpression::CaseInsensitiveOption);
const QString kModemSuffix = ".modem";

// Two names of one device (a link and its target) compare equal.
QString Canonical(const QString& path) {
  // canonicalFilePath is empty for a path that does not exist; the path itself is used then, so
  // two missing devices do not compare equal merely because both came out empty.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? path : canonical;
}

// 0 stands for no number, so "COM0" counts as none too. " com7 " gives 7, while "COM1234" has too
// many digits and gives 0.
int ComNumber(const QString& key) {
  const QRegularExpressionMatch match = kComKey.match(key.trimmed());
  return match.hasMatch() ? match.captured(1).toInt() : 0;
}
}  // namespace

QList<TSystemPort> SystemSerialPorts() {
  QList<TSystemPort> ports;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
    ports.append({info.systemLocation(), info.description()});
  return ports;
}

bool IsTerminalDevice(const QString& path, QString* problem) {
  struct stat status {};
  if (path.trimmed().isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0) {
    if (problem) *problem = QString::fromUtf8("Nie ma urządzenia \"%1\".").arg(path);
    return false;
  }
  if (!S_ISCHR(status.st_mode)) {
    if (problem) *problem = QString::fromUtf8("\"%1\" nie jest portem szeregowym.").arg(path);
    return false;
  }
  return true;
}

// ---- ports.map ----------------------------------------------------------------------------

TPortMap::TPortMap(QString path) : path_(std::move(path)) {}

QString TPortMap::DefaultPath() {
  return LibraryDir() + "ports.map";
}

// Starts from empty lists, so a file that cannot be opened leaves a map without entries. lines_
// keeps the text untrimmed, with only the line ends removed, for Assign to write back.
void TPortMap::Load() {
  lines_.clear();
  entries_.clear();
  modems_.clear();
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  while (!file.atEnd()) lines_.append(QString::fromUtf8(file.readLine()).remove('\n').remove('\r'));
  for (const QString& raw : lines_) {
    const QString line = raw.trimmed();
    const int eq = line.indexOf('=');
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    if (key.endsWith(kModemSuffix, Qt::CaseInsensitive)) {
      modems_.append({key.chopped(kModemSuffix.size()).trimmed(), value});
      continue;
    }
    // The first line of a number counts, as the link reads it.
    const int number = ComNumber(key);
    // An empty value does not claim its number: after "COM3=" a later "COM3=/dev/ttyS0" still
    // counts.
    if (number > 0 && !entries_.contains(number) && !value.isEmpty()) entries_[number] = value;
  }
}

QString TPortMap::PathOf(int number) const {
  return entries_.value(number);
}

int TPortMap::NumberOf(const QString& devicePath) const {
  const QString wanted = Canonical(devicePath);
  for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
    if (it.value() == devicePath || Canonical(it.value()) == wanted) return it.key();
  return 0;
}

// Edits a copy of the lines, so a failed write leaves the map in memory as it was. Only the first
// line of the number is replaced; later ones stay in the file, where Load passes over them once
// the first holds a path.
bool TPortMap::Assign(int number, const QString& devicePath) {
  const QString entry = QString("COM%1=%2").arg(number).arg(devicePath);
  QStringList lines = lines_;
  bool replaced = false;
  for (QString& line : lines) {
    const int eq = line.indexOf('=');
    if (eq > 0 && ComNumber(line.left(eq)) == number) {
      if (!replaced) line = entry;
      replaced = true;
    }
  }
  if (!replaced) lines.append(entry);
  // QSaveFile replaces the old file only at commit, so a failure before that leaves ports.map
  // intact.
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write((lines.join('\n') + '\n').toUtf8());
  if (!file.commit()) return false;
  Load();
  return true;
}

// ---- numbering ----------------------------------------------------------------------------

TPortCatalogue::TPortCatalogue(TPortMap& map, QList<TSystemPort> system)
    : map_(map), system_(std::move(system)) {
  // The order fixes the implicit numbers, since Number takes a port's place in this list as its
  // COM number.
  std::sort(system_.begin(), system_.end(),
            [](const TSystemPort& a, const TSystemPort& b) { return a.Path < b.Path; });
  Number();
}

// Three passes, each yielding to those before. With /dev/ttyS0 and /dev/ttyUSB0 present and
// COM1=/dev/ttyUSB0 in ports.map, ttyUSB0 becomes COM1. ttyS0 stands first in the list but finds 1
// occupied; FreeNumber then passes over 1 and 2 and gives it COM3.
void TPortCatalogue::Number() {
  numbered_.clear();
  QList<bool> taken(system_.size(), false);
  // Besides returning the description, this marks the system port as taken, which keeps the second
  // pass from numbering it again.
  auto describe = [&](const QString& path) {
    const QString canonical = Canonical(path);
    for (int i = 0; i < system_.size(); ++i)
      if (system_[i].Path == path || Canonical(system_[i].Path) == canonical) {
        taken[i] = true;
        return system_[i].Description;
      }
    return QString();
  };
  // Numbers ports.map gives to devices that are there now.
  for (auto it = map_.Entries().cbegin(); it != map_.Entries().cend(); ++it) {
    // An absent device is not offered, yet its number stays reserved, because the later passes
    // look at the map's entries as well.
    if (it.key() > kMaxPortNo || !QFileInfo::exists(it.value())) continue;
    const QString description = describe(it.value());
    numbered_.append({it.key(), it.value(), description, true});
  }
  // The other system ports by their place in the sorted list, where ports.map leaves it free.
  QList<int> pending;
  for (int i = 0; i < system_.size(); ++i) {
    if (taken[i]) continue;
    const int implicit = i + 1;
    if (implicit <= kMaxPortNo && !map_.Entries().contains(implicit))
      numbered_.append({implicit, system_[i].Path, system_[i].Description, false});
    else
      pending.append(i);
  }
  for (int i : pending) {
    const int number = FreeNumber();
    if (number == 0) break;  // every number in use: the port cannot be offered
    numbered_.append({number, system_[i].Path, system_[i].Description, false});
  }
  std::sort(numbered_.begin(), numbered_.end(),
            [](const TNumbered& a, const TNumbered& b) { return a.Number < b.Number; });
}

// The lowest number that ports.map, the sorted system list and the ports already numbered all
// leave alone, so that no configured number changes its meaning; 0 when none is left.
int TPortCatalogue::FreeNumber() const {
  for (int n = 1; n <= kMaxPortNo; ++n) {
    const bool used = map_.Entries().contains(n) || n <= system_.size() ||
                      std::any_of(numbered_.begin(), numbered_.end(),
                                  [n](const TNumbered& p) { return p.Number == n; });
    if (!used) return n;
  }
  return 0;
}

TCommunicationPort TPortCatalogue::SerialEntry(const TNumbered& port) {
  TCommunicationPort entry;
  entry.PortKind = 0;
  entry.PortNo = port.Number;
  entry.PortName = "COM" + QString::number(port.Number);
  entry.Name = entry.PortName;
  entry.DevicePath = port.Path;
  entry.Description = port.Description;
  entry.Mapped = port.Mapped;
  return entry;
}

QList<TCommunicationPort> TPortCatalogue::SerialPorts() const {
  QList<TCommunicationPort> entries;
  for (const TNumbered& port : numbered_) entries.append(SerialEntry(port));
  return entries;
}

QList<TCommunicationPort> TPortCatalogue::Modems(QStringList* warnings) const {
  QList<TCommunicationPort> entries;
  for (const auto& [key, name] : map_.Modems()) {
    TCommunicationPort entry;
    entry.PortKind = 1;
    entry.IsModem = 1;
    entry.PortName = key;
    // The name is also a section of com.cfg, whose header a bracket would end early.
    entry.Name =
        name.isEmpty() ? "Modem " + key : QString(name).replace('[', '(').replace(']', ')');
    const int number = ComNumber(key);
    if (number == 0) {
      // As the system's modem list could name a port the link cannot open: kept, number 0.
      if (warnings) warnings->append("Communication with port \"" + key + "\" is not supported !");
      entries.append(entry);
      continue;
    }
    // Matched against the ports numbered now, so a mark also works for a port that has its number
    // only by its place in the list.
    const auto port = std::find_if(numbered_.begin(), numbered_.end(),
                                   [number](const TNumbered& p) { return p.Number == number; });
    if (port == numbered_.end()) continue;  // the modem is not there now
    entry.PortNo = number;
    entry.PortName = "COM" + QString::number(number);
    entry.DevicePath = port->Path;
    entry.Description = port->Description;
    entry.Mapped = port->Mapped;
    entries.append(entry);
  }
  return entries;
}

// Fills `entry` only on success. The device check comes first, so a known port whose device has
// vanished is refused as well.
bool TPortCatalogue::EntryForDevice(const QString& devicePath, TCommunicationPort* entry,
                                    QString* problem) {
  if (!IsTerminalDevice(devicePath, problem)) return false;
  const QString canonical = Canonical(devicePath);
  for (const TNumbered& port : numbered_) {
    if (port.Path == devicePath || Canonical(port.Path) == canonical) {
      *entry = SerialEntry(port);
      return true;
    }
  }
  const int number = FreeNumber();
  if (number == 0) {
    if (problem)
      *problem = QString::fromUtf8("Brak wolnego numeru portu (COM1 … COM%1).").arg(kMaxPortNo);
    return false;
  }
  *entry = SerialEntry({number, devicePath, QString(), false});
  // Kept in the list so that the same device gets the same number when asked for again, and no
  // other device is given it.
  numbered_.append({number, devicePath, QString(), false});
  return true;
}

// True also when there is nothing to pin: kind 2, no number, or no device path. A modem whose key
// holds no COM number is such a case.
bool TPortCatalogue::Pin(TCommunicationPort& entry) {
  if (entry.PortKind == 2 || entry.PortNo <= 0 || entry.DevicePath.isEmpty()) return true;
  if (map_.PathOf(entry.PortNo) == entry.DevicePath) {
    entry.Mapped = true;
    return true;
  }
  if (!map_.Assign(entry.PortNo, entry.DevicePath)) return false;
  entry.Mapped = true;
  // Keeps the list in step, so later SerialPorts and Modems calls report the port as mapped.
  for (TNumbered& port : numbered_)
    if (port.Number == entry.PortNo) port.Mapped = true;
  return true;
}

}  // namespace scopera
