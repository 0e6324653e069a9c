#pragma once

#include <QByteArray>
#include <QString>

namespace kvrsim {

// A pseudo-terminal the simulator serves on. It keeps a descriptor of the slave side open
// itself: without one, the master reports a hang-up whenever no client has the slave open, and
// the slave's raw settings would not outlive the client.
class TPty {
 public:
  TPty() = default;
  ~TPty();
  TPty(const TPty&) = delete;
  TPty& operator=(const TPty&) = delete;

  bool Open(QString* error);
  int Master() const { return master_; }
  const QByteArray& SlavePath() const { return slavePath_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  QByteArray slavePath_;
};

// Opens an existing terminal device raw (8 data bits, no parity, one stop bit, no flow control)
// and non-blocking; -1 with `error` set on failure.
int OpenRawTty(const QString& path, int baud, QString* error);

// True for the speeds --baud accepts.
bool IsKnownBaudRate(int baud);

// Makes `link` a symbolic link to `target`, replacing a symbolic link that is there (a stale one
// of an earlier run) but never a file or a directory.
bool PlaceLink(const QString& link, const QByteArray& target, QString* error);
// Removes `link` if it still points at `target`; another run may have taken it over since.
void RemoveLink(const QString& link, const QByteArray& target);

}  // namespace kvrsim
