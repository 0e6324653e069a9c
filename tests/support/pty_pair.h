#pragma once

#include <QByteArray>
#include <QString>

namespace scopera::testing {

// A pseudo-terminal: the test holds the master side, the station opens the slave as its port.
class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool Ok() const { return master_ >= 0; }
  const QString& SlavePath() const { return slave_; }
  void Write(const QByteArray& bytes);
  // What the station wrote, waiting up to `timeoutMs` for at least `atLeast` bytes.
  QByteArray Read(int atLeast, int timeoutMs = 2000);
  void CloseMaster();

 private:
  int master_ = -1;
  int slaveKeeper_ = -1;  // keeps the slave side alive while the station's port is closed
  QString slave_;
};

}  // namespace scopera::testing
