#include "run_program.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

namespace scopera::testing {

ProgramResult RunProgram(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment) {
  QProcess process;
  if (!environment.isEmpty()) process.setProcessEnvironment(environment);
  process.start(program, arguments);
  ProgramResult result;
  // Packaging compresses the whole program: minutes on a busy machine; the limit only stops
  // a hang from stalling the suite.
  if (!process.waitForStarted(30000) || !process.waitForFinished(600000)) {
    process.kill();
    process.waitForFinished();
  } else if (process.exitStatus() == QProcess::NormalExit) {
    result.exitCode = process.exitCode();
  }
  result.out = process.readAllStandardOutput();
  result.err = process.readAllStandardError();
  return result;
}

QString Tool(const char* name, const char* package) {
  const QString path = QStandardPaths::findExecutable(name);
  EXPECT_FALSE(path.isEmpty()) << name << " is missing: scripts/setup installs " << package;
  return path;
}

}  // namespace scopera::testing
