#include "station_beacon.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>

namespace scopera {

namespace {
const QByteArray kRaise = "raise\n";
const QByteArray kRaised = "ok\n";
constexpr int kAnswerLimitMs = 2000;  // a caller that says nothing is let go after this
}  // namespace

TStationBeacon::TStationBeacon(const QString& folder, QObject* parent)
    : QObject(parent), path_(SocketPath(folder)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.setMaxPendingConnections(4);
  connect(&server_, &QLocalServer::newConnection, this, &TStationBeacon::Answer);
}

QString TStationBeacon::SocketPath(const QString& folder) {
  QString canonical = QFileInfo(folder).canonicalFilePath();
  if (canonical.isEmpty()) canonical = QDir::cleanPath(QDir(folder).absolutePath());
  const QByteArray hash =
      QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  // The runtime folder is the user's own; in the shared temporary folder the name carries the
  // user, so that two users' stations on the same path do not meet.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
    return runtime + "/scopera-" + QString::fromLatin1(hash) + ".sock";
  return QDir::tempPath() + QString("/scopera-%1-").arg(::getuid()) + QString::fromLatin1(hash) +
         ".sock";
}

bool TStationBeacon::Listen() {
  if (server_.listen(path_)) return true;
  // Only the holder of the folder's lock listens, so a socket already there was left by a
  // station that was killed.
  if (server_.serverError() == QAbstractSocket::AddressInUseError) {
    QLocalServer::removeServer(path_);
    if (server_.listen(path_)) return true;
  }
  error_ = path_ + ": " + server_.errorString();
  return false;
}

void TStationBeacon::Answer() {
  while (QLocalSocket* caller = server_.nextPendingConnection()) {
    connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
    QTimer::singleShot(kAnswerLimitMs, caller, [caller] { caller->abort(); });
    connect(caller, &QLocalSocket::readyRead, this, [this, caller] {
      if (caller->bytesAvailable() < kRaise.size()) return;
      const bool raise = caller->read(kRaise.size()) == kRaise;
      if (raise) {
        caller->write(kRaised);
        caller->flush();
      }
      caller->disconnectFromServer();
      if (raise && OnRaise)
        QTimer::singleShot(0, this, [this] {
          if (OnRaise) OnRaise();
        });
    });
  }
}

bool TStationBeacon::Call(const QString& folder, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(SocketPath(folder));
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(kRaise);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  QByteArray answer;
  while (answer.size() < kRaised.size() && socket.waitForReadyRead(timeoutMs))
    answer += socket.readAll();
  return answer.startsWith(kRaised);
}

}  // namespace scopera
