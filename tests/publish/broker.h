#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace scopera::testing {

// A mosquitto broker of the test's own: its configuration, password file, certificates,
// persistence and log in `folder`, listening on a free port of 127.0.0.1. Stopped and started
// again, it keeps its port and what it persisted.
class Broker {
 public:
  struct Options {
    bool Tls = false;       // a CA and a server certificate for 127.0.0.1, made by openssl
    bool Anonymous = true;  // without: only the accounts below
    QList<QPair<QString, QString>> Accounts;  // login, password
  };

  Broker(QString folder, Options options);
  ~Broker();

  bool Start();
  void Stop();  // as an administrator would: the broker saves its state and ends
  bool Running() const;

  int Port() const { return port_; }
  QString CaFile() const { return folder_ + "/ca.crt"; }
  QByteArray Log() const;
  int CountInLog(const QByteArray& text) const;
  QString Error() const { return error_; }

 private:
  bool Prepare();
  bool MakeCertificates();
  bool Run(const QString& program, const QStringList& arguments);

  QString folder_;
  Options options_;
  int port_ = 0;
  bool prepared_ = false;
  QProcess process_;
  QString error_;
};

}  // namespace scopera::testing
