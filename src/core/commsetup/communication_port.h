#pragma once

#include <QString>
#include <cstdint>

namespace scopera {

class TCredentialStore;
class TIniFile;

// One way to reach the controllers, as the communication settings list it: a serial port, a
// modem on a serial port, or the gateway. Its settings live in com.cfg, one section per Name.
struct TCommunicationPort {
  QString Name;
  uint8_t PortKind = 0;  // TPortKind: 0 serial port, 1 modem, 2 gateway
  int PortNo = 0;        // COM number (kinds 0, 1), TCP port (kind 2)
  QString PortName;      // "COM" + number (kinds 0, 1)
  QString DevicePath;    // the device the number stands for here; empty for the gateway
  QString Description;   // what the system tells of the device, for the tree
  bool Mapped = false;   // Library/ports.map holds the number
  int RateIndex = 2;     // 0 = 2400, 1 = 4800, 2 = 9600 baud
  int SizeIndex = 7;     // data bits - 1
  int Parity = 0;        // TParity
  int StopBits = 0;      // TStopBits
  QString Host;
  uint8_t IsModem = 0;
  QString User;
  QString Password;
  bool SavePassword = false;
  // A password is stored but could not be unsealed (the keyring did not answer, the key file is
  // missing): the stored one is kept as it is until the operator types a new one.
  bool PasswordUnreadable = false;
};

int BaudOfRateIndex(int rateIndex);  // 2400, 4800, or 9600 for anything else
int RateIndexOfBaud(int baud);       // -1 for rates the list does not hold

// com.cfg in the program's Library folder. The gateway's password is never stored in the clear:
// it is sealed through the credential store, and a value in the older B64 form is still read
// (and sealed at once).
class TComConfig {
 public:
  TComConfig(TIniFile& file, TCredentialStore& credentials);

  static QString DefaultPath();  // LibraryDir() + "com.cfg"
  // The section of an entry's name. com.cfg is code page 1250: a name with letters outside it
  // (a modem's name from ports.map) would be written as "?" and never read back, so it gets a
  // section of its own form - letters without their marks, "_" for the rest, and a number that
  // keeps two such names apart. A name code page 1250 can hold is its own section.
  static QString SectionOf(const QString& name);

  // Replaces the entry's settings with the saved ones, where there are any. A damaged value
  // (out of its range) keeps the entry's own.
  void LoadPort(TCommunicationPort& port);
  // False when the file could not be written.
  bool SavePort(const TCommunicationPort& port);

 private:
  static QString KeyringName(const QString& section);

  TIniFile& file_;
  TCredentialStore& credentials_;
};

}  // namespace scopera
