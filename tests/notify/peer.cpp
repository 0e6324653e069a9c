/*
 * Runs the Python peer script as a child process and reads back what it accepted. Start() turns
 * the options into arguments and waits for a "ready <port>" line, while the script leaves its
 * results as files in the peer's folder. Count(), Mails() and Posts() read that folder afresh at
 * each call, so they still work after Stop(). Waiting goes through PumpUntil, which keeps the
 * test's own event loop turning while the peer is used.
 */
#include "peer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "platform/message_pump.h"

namespace scopera::testing {

namespace {
// A file that cannot be opened or parsed gives an empty object, so callers see empty fields and
// not an error.
QJsonObject ReadJson(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QJsonObject();
  return QJsonDocument::fromJson(file.readAll()).object();
}
}  // namespace

QJsonObject Peer::Post::Json() const {
  return QJsonDocument::fromJson(Body).object();
}

Peer::Peer(TKind kind, QString folder, Options options)
    : kind_(kind), folder_(std::move(folder)), options_(std::move(options)) {
  QDir().mkpath(folder_);
}

Peer::~Peer() {
  Stop();
}

bool Peer::Start() {
  // port_ is 0 at the first start, which leaves the choice to the script. Later starts pass the
  // port learned then, so a client's settings stay valid across a stop.
  QStringList arguments{PEERS_SCRIPT, kind_ == TKind::Smtp ? "smtp" : "http", folder_, "--port",
                        QString::number(port_)};
  if (!options_.Cert.isEmpty()) arguments << "--cert" << options_.Cert << "--key" << options_.Key;
  if (options_.ImplicitTls) arguments << "--implicit-tls";
  if (!options_.User.isEmpty())
    arguments << "--user" << options_.User << "--password" << options_.Password;
  if (!options_.Auth.isEmpty()) arguments << "--auth" << options_.Auth;
  if (options_.Status != 200) arguments << "--status" << QString::number(options_.Status);
  if (!options_.Token.isEmpty()) arguments << "--token" << options_.Token;
  // Debian's interpreter: python3-aiosmtpd is installed for it.
  process_.start("/usr/bin/python3", arguments);
  if (!process_.waitForStarted(5000)) {
    error_ = "peers.py does not start: " + process_.errorString();
    return false;
  }
  QByteArray out;
  // Output may arrive in pieces, so it is collected until a whole line is there. A script that
  // exits early ends the wait at once instead of using up the 15 s, and the check below then fails
  // on the missing "ready ".
  const bool ready = PumpUntil(
      [&] {
        process_.waitForReadyRead(50);
        out += process_.readAllStandardOutput();
        return out.contains('\n') || process_.state() != QProcess::Running;
      },
      15000);
  if (!ready || !out.startsWith("ready ")) {
    error_ = "peers.py: " + QString::fromLocal8Bit(out + process_.readAllStandardError());
    Stop();
    return false;
  }
  // Skips the six characters of "ready ".
  port_ = out.mid(6).trimmed().toInt();
  return port_ > 0;
}

void Peer::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  // The script gets 5 s to end by itself before it is killed. Waiting for the end also means its
  // port is no longer held when Start() asks for it again.
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(2000);
  }
}

bool Peer::Running() const {
  return process_.state() == QProcess::Running;
}

QStringList Peer::Files(const char* suffix) const {
  QStringList files = QDir(folder_).entryList({QString("*.") + suffix}, QDir::Files, QDir::Name);
  for (QString& f : files) f = folder_ + "/" + f;
  return files;
}

int Peer::Count() const {
  // An SMTP peer writes two files per mail, the .eml and its .json, so counting the .json there
  // could lag behind.
  return int(Files(kind_ == TKind::Smtp ? "eml" : "json").size());
}

bool Peer::WaitForCount(int count, int timeoutMs) const {
  return PumpUntil([&] { return Count() >= count; }, timeoutMs);
}

std::vector<Peer::Mail> Peer::Mails() const {
  std::vector<Mail> mails;
  for (const QString& eml : Files("eml")) {
    Mail m;
    QFile raw(eml);
    if (raw.open(QIODevice::ReadOnly)) m.Raw = raw.readAll();
    QString metaPath = eml;
    metaPath.replace(".eml", ".json");
    // The meta file follows its message by a moment.
    PumpUntil([&] { return QFile::exists(metaPath); }, 2000);
    const QJsonObject meta = ReadJson(metaPath);
    m.Subject = meta["subject"].toString();
    m.Body = meta["body"].toString();
    const QJsonObject headers = meta["headers"].toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
      m.Headers[it.key()] = it.value().toString();
    m.From = meta["from"].toString();
    for (const QJsonValue& v : meta["to"].toArray()) m.To << v.toString();
    m.Tls = meta["tls"].toBool();
    m.Auth = meta["auth"].toString();
    mails.push_back(m);
  }
  return mails;
}

std::vector<Peer::Post> Peer::Posts() const {
  std::vector<Post> posts;
  for (const QString& path : Files("json")) {
    const QJsonObject o = ReadJson(path);
    Post p;
    p.Path = o["path"].toString();
    const QJsonObject headers = o["headers"].toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
      p.Headers[it.key()] = it.value().toString();
    // The body travels as Base64 inside the JSON, so its bytes come back exactly as they were
    // received.
    p.Body = QByteArray::fromBase64(o["body"].toString().toLatin1());
    posts.push_back(p);
  }
  return posts;
}

}  // namespace scopera::testing
