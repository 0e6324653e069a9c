#pragma once

#include <QProcess>
#include <QStringList>

#include <optional>

namespace scopera::testing {

// The kvr-sim program, run for one test: started with its arguments, fed commands on its
// standard input, killed or asked to quit.
class SimProcess {
 public:
  SimProcess(QString program, QStringList arguments);
  ~SimProcess();

  // Starts the program and waits until `readyPath` exists (its link, say).
  bool Start(const QString& readyPath, int timeoutMs = 5000);
  // Starts the program and waits for an output line beginning with `prefix`; returns the rest.
  std::optional<QByteArray> StartAndWaitFor(const QByteArray& prefix, int timeoutMs = 5000);
  void Command(const QByteArray& line);
  void Kill();  // as a crash would: no clean-up of its own
  bool Running() const;
  QByteArray Output() const { return output_; }

 private:
  QString program_;
  QStringList arguments_;
  QProcess process_;
  QByteArray output_;
};

}  // namespace scopera::testing
