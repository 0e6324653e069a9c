#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

namespace scopera {

// How a second start on a program folder reaches the desktop station that holds it: the
// station listens on a local socket named after the folder (in the user's runtime folder,
// readable by the user alone), and a caller that says "raise" has its window brought forward.
// Nothing else is understood; the socket carries no data of the station.
class TStationBeacon : public QObject {
  Q_OBJECT

 public:
  explicit TStationBeacon(const QString& folder, QObject* parent = nullptr);

  // False, with Error(), when the socket cannot be made; the station runs all the same, and a
  // second start then only hears that it runs.
  bool Listen();
  QString Error() const { return error_; }
  // The station's window comes forward; called after the caller has had its answer.
  std::function<void()> OnRaise;

  // The second start: asks the station on `folder` to come forward. True when it answered
  // within `timeoutMs`.
  static bool Call(const QString& folder, int timeoutMs);
  // The socket of a folder, by its canonical path: one folder, one name, however it is spelled.
  static QString SocketPath(const QString& folder);

 private:
  void Answer();

  QString path_;
  QLocalServer server_;
  QString error_;
};

}  // namespace scopera
