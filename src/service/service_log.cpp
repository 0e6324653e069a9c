/*
 * Turns the controller's coloured reports and the service's own events into err.log text and
 * one-line messages on standard error. The file gets its text at once, while report lines collect
 * in pending_ until Flush() hands them to Say(). A new unindented line, Event(), Reopen(), the
 * timer or destruction brings that flush about.
 */
#include "service_log.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

#include "platform/date_time.h"

namespace scopera {

namespace {
TSeverity SeverityOf(TColor colour) {
  switch (colour) {
    case clRed:
      return svError;
    case clOlive:
      return svWarning;
    default:
      return svInfo;
  }
}
}  // namespace

TServiceLog::TServiceLog() {
  flush_.setSingleShot(true);
  // With interval 0 the timer fires once control is back in the event loop, so lines appended in
  // the same turn can still join.
  flush_.setInterval(0);
  QObject::connect(&flush_, &QTimer::timeout, [this] { Flush(); });
}

TServiceLog::~TServiceLog() {
  Flush();
}

void TServiceLog::Say(TSeverity severity, const QString& text) {
  // One line: a line break inside the text would start an event journald cannot place.
  QString line = text;
  line.replace(QRegularExpression("[\\r\\n]+"), " ");
  const QByteArray bytes = "<" + QByteArray::number(int(severity)) + ">" + line.toUtf8() + "\n";
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
}

void TServiceLog::Append(const QString& text, TColor colour) {
  WriteFile(text);
  QString lines = text;
  lines.replace("\r\n", "\n");
  // Empty parts are dropped, so a blank line does not end an event: "a\r\n\r\n b" goes out as "a
  // b".
  for (const QString& line : lines.split('\n', Qt::SkipEmptyParts))
    Gather(line, SeverityOf(colour));
}

void TServiceLog::Event(TSeverity severity, const QString& text) {
  // The report gathered so far must reach standard error ahead of this event.
  Flush();
  WriteFile(DateTimeText(QDateTime::currentDateTime()) + " " + text + "\r\n");
  Say(severity, text);
}

void TServiceLog::Gather(const QString& line, TSeverity severity) {
  const bool continues = !pending_.isEmpty() && (line.startsWith(' ') || line.startsWith('\t'));
  if (!continues) {
    Flush();
    pending_ = line.trimmed();
    pendingSeverity_ = severity;
  } else {
    pending_ += " " + line.trimmed();
    // The lower number is the graver: a warning (4) continued by an error line (3) goes out as 3.
    pendingSeverity_ = std::min(pendingSeverity_, severity);
  }
  flush_.start();
}

void TServiceLog::Flush() {
  flush_.stop();
  if (pending_.isEmpty()) return;
  Say(pendingSeverity_, pending_);
  pending_.clear();
}

void TServiceLog::BeginSession() {
  QString reason;
  const bool written = file_.BeginSession(TErrorLogFile::SessionLine(), &reason);
  if (!written) Say(svWarning, TErrorLogFile::Path() + " not written: " + reason);
  fileFailed_ = !written;
}

void TServiceLog::Reopen() {
  Flush();
  file_.Reopen();
  fileFailed_ = false;
}

// A file the disk refuses is told once, and again only after a line was written.
void TServiceLog::WriteFile(const QString& text) {
  QString reason;
  const bool written = file_.Write(text, &reason);
  // Say() and not Event(), which would call WriteFile() again.
  if (!written && !fileFailed_) Say(svWarning, TErrorLogFile::Path() + " not written: " + reason);
  fileFailed_ = !written;
}

}  // namespace scopera
