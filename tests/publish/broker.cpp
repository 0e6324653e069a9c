/*
 * Runs a real mosquitto process for one test. The first Start goes through Prepare, which writes
 * the configuration and the files it names, then launches the process and probes its port until a
 * connection succeeds. Later calls skip Prepare, so the port and the stored state outlive a Stop.
 * A tool that fails or a broker that does not come up makes Start return false with the output
 * kept in error_.
 */
#include "broker.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include "platform/message_pump.h"
#include "support/certificates.h"

namespace scopera::testing {

namespace {
int FreePort() {
  // Port 0 lets the system pick one; the socket closes on return, which frees the number for
  // mosquitto. The result is 0 if listening fails.
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
  return server.serverPort();
}
}  // namespace

Broker::Broker(QString folder, Options options)
    : folder_(std::move(folder)), options_(std::move(options)) {
  process_.setProcessChannelMode(QProcess::MergedChannels);
}

Broker::~Broker() {
  Stop();
}

bool Broker::Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(30000) || process.exitCode() != 0) {
    error_ = program + ": " + QString::fromLocal8Bit(process.readAll());
    return false;
  }
  return true;
}

bool Broker::MakeCertificates() {
  // The qualifier reaches the free function; a plain call would find this member first.
  return testing::MakeCertificates(folder_, &error_);
}

bool Broker::Prepare() {
  QDir().mkpath(folder_ + "/persist");
  if (options_.Tls && !MakeCertificates()) return false;
  QFile::remove(folder_ + "/passwords");
  for (const auto& [login, password] : options_.Accounts) {
    QStringList arguments{"-b"};
    // -c creates the file and would overwrite an existing one, so with two accounts only the first
    // call passes it.
    if (!QFile::exists(folder_ + "/passwords")) arguments << "-c";
    if (!Run("mosquitto_passwd", arguments << folder_ + "/passwords" << login << password))
      return false;
  }
  port_ = FreePort();
  QByteArray conf;
  conf += "listener " + QByteArray::number(port_) + " 127.0.0.1\n";
  conf += options_.Anonymous ? "allow_anonymous true\n" : "allow_anonymous false\n";
  if (!options_.Accounts.isEmpty())
    conf += "password_file " + (folder_ + "/passwords").toUtf8() + "\n";
  if (options_.Tls) {
    conf += "cafile " + CaFile().toUtf8() + "\n";
    conf += "certfile " + (folder_ + "/server.crt").toUtf8() + "\n";
    conf += "keyfile " + (folder_ + "/server.key").toUtf8() + "\n";
  }
  conf += "persistence true\npersistence_location " + (folder_ + "/persist/").toUtf8() + "\n";
  conf += "max_queued_messages 100000\nqueue_qos0_messages true\n";
  conf += "log_dest file " + (folder_ + "/mosquitto.log").toUtf8() + "\nlog_type all\n";
  // Started by root the broker would switch to its own user, who cannot read the test's files.
  if (::geteuid() == 0) conf += "user root\n";
  QFile file(folder_ + "/mosquitto.conf");
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(conf);
  return true;
}

bool Broker::Start() {
  if (!prepared_) {
    if (!Prepare()) return false;
    // Set only after success, so a failed preparation is tried again by the next Start.
    prepared_ = true;
  }
  process_.start("mosquitto", {"-c", folder_ + "/mosquitto.conf"});
  if (!process_.waitForStarted(5000)) {
    error_ = "mosquitto does not start: " + process_.errorString();
    return false;
  }
  // Ready once it takes a connection.
  const bool up = PumpUntil(
      [this] {
        // A process that has ended also stops the wait, instead of using up the ten seconds; the
        // state check below tells the two outcomes apart.
        if (process_.state() != QProcess::Running) return true;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port_));
        return probe.waitForConnected(200);
      },
      10000);
  if (!up || process_.state() != QProcess::Running) {
    error_ = "mosquitto did not come up: " + QString::fromLocal8Bit(process_.readAll()) +
             QString::fromLocal8Bit(Log());
    return false;
  }
  return true;
}

void Broker::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
  // Mosquitto saves its persistent state when it ends on SIGTERM; kill gives it no chance to, so
  // it is only the fallback after five seconds.
  process_.terminate();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(2000);
  }
}

bool Broker::Running() const {
  return process_.state() == QProcess::Running;
}

QByteArray Broker::Log() const {
  QFile file(folder_ + "/mosquitto.log");
  // Without a log file the result is empty, and CountInLog then returns 0.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int Broker::CountInLog(const QByteArray& text) const {
  return int(Log().count(text));
}

}  // namespace scopera::testing
