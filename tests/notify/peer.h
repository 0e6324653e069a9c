#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <vector>

namespace scopera::testing {

// A peer the notifications send to, run by tests/notify/peers.py for one test: an SMTP server
// (python3-aiosmtpd, with STARTTLS or implicit TLS and AUTH when asked) or an HTTP(S) receiver,
// on a free port of 127.0.0.1 chosen at the first start and kept when it is started again. What
// it accepted is read back from its folder, decoded by Python's own e-mail parser.
class Peer {
 public:
  enum class TKind { Smtp, Http };
  struct Options {
    QString Cert;  // with Key: TLS (STARTTLS for SMTP unless ImplicitTls)
    QString Key;
    bool ImplicitTls = false;
    QString User;  // SMTP: AUTH required with this login and password
    QString Password;
    QString Auth;      // "LOGIN" or "PLAIN": the only mechanism offered; empty: both
    int Status = 200;  // HTTP: the answer to every request
    QString Token;     // HTTP: a request without "Authorization: Bearer <token>" gets 401
  };
  struct Mail {
    QString Subject;  // decoded
    QString Body;     // decoded
    QMap<QString, QString> Headers;
    QByteArray Raw;
    QString From;  // of the envelope
    QStringList To;
    bool Tls = false;
    QString Auth;  // the AUTH mechanism used
  };
  struct Post {
    QString Path;
    QMap<QString, QString> Headers;  // names as sent
    QByteArray Body;
    QJsonObject Json() const;
  };

  Peer(TKind kind, QString folder, Options options);
  ~Peer();

  bool Start();
  void Stop();  // as a server that is shut down
  bool Running() const;
  int Port() const { return port_; }
  QString Error() const { return error_; }

  std::vector<Mail> Mails() const;
  std::vector<Post> Posts() const;
  int Count() const;
  // Pumps events until `count` messages have come or `timeoutMs` passed.
  bool WaitForCount(int count, int timeoutMs) const;

 private:
  QStringList Files(const char* suffix) const;

  TKind kind_;
  QString folder_;
  Options options_;
  int port_ = 0;
  QProcess process_;
  QString error_;
};

}  // namespace scopera::testing
