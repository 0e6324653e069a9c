/*
 * Runs a program as a child process and gathers its output, errors merged in, as the event loop
 * delivers it. Both start methods first block until the process has started, then pump that loop
 * until their sign of readiness appears, the process ends or the time is up. The destructor asks
 * for a quit and kills the process if it has not ended within two seconds.
 */
#include "sim_process.h"

#include <QFileInfo>

#include "platform/message_pump.h"

namespace scopera::testing {

SimProcess::SimProcess(QString program, QStringList arguments)
    : program_(std::move(program)), arguments_(std::move(arguments)) {
  process_.setProcessChannelMode(QProcess::MergedChannels);
  QObject::connect(&process_, &QProcess::readyRead,
                   [this] { output_ += process_.readAll(); });
}

SimProcess::~SimProcess() {
  if (process_.state() != QProcess::NotRunning) {
    Command("quit");
    if (!process_.waitForFinished(2000)) Kill();
  }
}

bool SimProcess::Start(const QString& readyPath, int timeoutMs) {
  process_.start(program_, arguments_);
  if (!process_.waitForStarted(timeoutMs)) return false;
  return PumpUntil(
      [&] {
        return QFileInfo::exists(readyPath) || process_.state() == QProcess::NotRunning;
      },
      timeoutMs) &&
         process_.state() == QProcess::Running;
}

std::optional<QByteArray> SimProcess::StartAndWaitFor(const QByteArray& prefix, int timeoutMs) {
  process_.start(program_, arguments_);
  if (!process_.waitForStarted(timeoutMs)) return std::nullopt;
  std::optional<QByteArray> found;
  PumpUntil(
      [&] {
        QList<QByteArray> lines = output_.split('\n');
        // The last item is the text after the final newline. Dropping it keeps a line that is
        // still arriving from matching with its tail cut off, such as "port 12" of "port 1234".
        lines.removeLast();  // not ended yet
        for (const QByteArray& line : lines)
          if (line.startsWith(prefix)) found = line.mid(prefix.size()).trimmed();
        return found.has_value() || process_.state() == QProcess::NotRunning;
      },
      timeoutMs);
  return found;
}

void SimProcess::Command(const QByteArray& line) {
  process_.write(line + "\n");
  process_.waitForBytesWritten(1000);
}

void SimProcess::Kill() {
  process_.kill();
  process_.waitForFinished(2000);
}

bool SimProcess::Running() const { return process_.state() == QProcess::Running; }

}  // namespace scopera::testing
