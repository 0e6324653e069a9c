#pragma once

#include <QString>
#include <QTimer>

#include "link/error_log_file.h"
#include "link/link_views.h"

namespace scopera {

// Severities as syslog numbers them, which journald reads from a "<n>" at the start of a line.
enum TSeverity : int {
  svError = 3,
  svWarning = 4,
  svNotice = 5,
  svInfo = 6,
};

// The service's log: what the desktop's "Controler Log" shows goes to Library/err.log as there,
// and to standard error for journald, one line per event with its severity in front
// ("<3>..." as sd-daemon(3) has it). A report the controller writes in several parts (a time-out
// with its details on lines of their own) is one event: lines that begin with a blank join the
// line before, and the event goes out once the report is written, before the next event runs.
class TServiceLog : public TRichLog {
 public:
  TServiceLog();
  ~TServiceLog() override;

  // The controller's reports: red is an error, olive (a time-out) a warning, the rest news.
  void Append(const QString& text, TColor colour) override;
  // An event of the service's own, dated in err.log as the controller's are.
  void Event(TSeverity severity, const QString& text);
  // A line for standard error only (before the program folder may be written, say).
  static void Say(TSeverity severity, const QString& text);

  // Opens the run in err.log ("Session ...").
  void BeginSession();
  // SIGHUP: err.log is opened for each line anyway; this looks again at how it ends, after a
  // rotation moved it away. Standard error belongs to whoever started the service.
  void Reopen();
  // Writes the event still being gathered.
  void Flush();

 private:
  void Gather(const QString& line, TSeverity severity);
  void WriteFile(const QString& text);

  TErrorLogFile file_;
  bool fileFailed_ = false;
  QString pending_;
  TSeverity pendingSeverity_ = svInfo;
  QTimer flush_;
};

}  // namespace scopera
