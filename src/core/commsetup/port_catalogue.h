#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

#include "commsetup/communication_port.h"

namespace scopera {

// A serial port as the system lists it.
struct TSystemPort {
  QString Path;         // "/dev/ttyUSB0"
  QString Description;  // "FT232R USB UART", or empty
};
// The machine's serial ports (QSerialPortInfo), in no particular order.
QList<TSystemPort> SystemSerialPorts();

// Library/ports.map: which device each COM number stands for ("COM3=/dev/ttyUSB0", a pty
// allowed) and which of them are modems ("COM4.modem=US Robotics 56K", the name shown). Lines
// the station does not know are kept as they are when it writes the file.
class TPortMap {
 public:
  explicit TPortMap(QString path);
  static QString DefaultPath();  // LibraryDir() + "ports.map"

  void Load();
  QString PathOf(int number) const;               // empty when the file names none
  int NumberOf(const QString& devicePath) const;  // 0 when the file names none
  const QMap<int, QString>& Entries() const { return entries_; }
  // Modem marks in file order: the key before ".modem" ("COM4") and the shown name.
  const QList<QPair<QString, QString>>& Modems() const { return modems_; }

  // Writes "COMn=path" into the file (replacing an entry of that number); false when the file
  // could not be written.
  bool Assign(int number, const QString& devicePath);

 private:
  QString path_;
  QStringList lines_;
  QMap<int, QString> entries_;
  QList<QPair<QString, QString>> modems_;
};

// The serial ports and modems the communication settings offer, numbered as the link resolves
// them: a number from ports.map, else the port's place in the sorted system list (the link's
// own rule), else the lowest number neither of those uses. A port without a ports.map entry
// gets one written when it is chosen, so its number stays when adapters come and go.
//
// Modems are the ports ports.map marks as modems ("COMn.modem=name"); a marked port also stays
// among the serial ports, as the system lists a modem's port among them too.
class TPortCatalogue {
 public:
  static constexpr int kMaxPortNo = 24;

  TPortCatalogue(TPortMap& map, QList<TSystemPort> system);

  QList<TCommunicationPort> SerialPorts() const;
  QList<TCommunicationPort> Modems(QStringList* warnings) const;

  // A device given by its path (a pty, a port the system does not list): the entry it already
  // has, or a new one with the lowest free number. False with `problem` set when the path is
  // no terminal device or no number is left.
  bool EntryForDevice(const QString& devicePath, TCommunicationPort* entry, QString* problem);

  // Makes ports.map hold the entry's number for its device (when it does not yet).
  bool Pin(TCommunicationPort& entry);

 private:
  struct TNumbered {
    int Number;
    QString Path;
    QString Description;
    bool Mapped;
  };
  void Number();
  int FreeNumber() const;
  static TCommunicationPort SerialEntry(const TNumbered& port);

  TPortMap& map_;
  QList<TSystemPort> system_;  // sorted by path
  QList<TNumbered> numbered_;  // in number order
};

// Whether a path is a terminal device (following links); why not, in Polish, when it is not.
bool IsTerminalDevice(const QString& path, QString* problem);

}  // namespace scopera
