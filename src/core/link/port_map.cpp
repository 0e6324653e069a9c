/*
 * Turns a COM number into a device path, trying the map file first and the sorted list of present
 * ports second.
 */
#include "port_map.h"

#include <QFile>
#include <QSerialPortInfo>
#include <QStringList>

#include <algorithm>

#include "platform/program_folder.h"

namespace scopera {

namespace {
QString MappedPath(int port) {
  QFile file(LibraryDir() + "ports.map");
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  const QString name = "COM" + QString::number(port);
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    const int eq = line.indexOf('=');
    // Whole names are compared, so COM1 does not match COM10. The first match wins; with nothing
    // after "=" it counts as unmapped.
    if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
      return line.mid(eq + 1).trimmed();
  }
  return QString();
}
}  // namespace

QString ResolvePortPath(int port) {
  const QString mapped = MappedPath(port);
  if (!mapped.isEmpty()) return mapped;
  QStringList paths;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
    paths.append(info.systemLocation());
  std::sort(paths.begin(), paths.end());
  // Ports count from 1: with two paths, port 2 gives paths[1] and port 3 an empty string.
  return port >= 1 && port <= paths.size() ? paths[port - 1] : QString();
}

}  // namespace scopera
