#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace scopera::testing {

struct ProgramResult {
  int exitCode = -1;  // -1: did not start or did not end normally
  QByteArray out;
  QByteArray err;
  QString Says() const { return QString::fromLocal8Bit(out + err); }
};

// Runs a program to its end. An empty environment means this process's own.
ProgramResult RunProgram(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment = QProcessEnvironment());

// The full path of a tool on PATH; a failed expectation naming its package when it is missing.
QString Tool(const char* name, const char* package);

}  // namespace scopera::testing
