#pragma once

#include <QString>
#include <QtGlobal>

namespace scopera {

// Library/err.log, the controller error log kept across runs: time-outs, exception answers and
// faults of the link and the storage, in code page 1250 with CR LF. Every part goes to the file
// as it comes, so a crash loses none. A silent controller adds a report on every poll for as long
// as it stays silent, so the file is moved to err.log.1 (replacing the one before) when it would
// grow beyond its limit, but only between lines. The file is opened for each part, so a log
// moved away from outside is simply begun anew.
class TErrorLogFile {
 public:
  static constexpr qint64 kMaxFileBytes = 10 * 1024 * 1024;

  explicit TErrorLogFile(const QString& path = Path());
  static QString Path();  // LibraryDir() + "err.log"

  // The file's newest `bytes` from the first whole line among them, with LF line ends; empty
  // when the file cannot be read.
  QString Tail(qint64 bytes);
  // "Session <date> ---...": the line that opens a run.
  static QString SessionLine();
  // Opens the run with `line`, on a line of its own even after a run cut off mid-line.
  bool BeginSession(const QString& line, QString* error = nullptr);
  // False, with the system's reason, when the disk refused the text.
  bool Write(const QString& text, QString* error = nullptr);
  // Looks again at how the file ends, after it was moved away or replaced from outside.
  void Reopen();

 private:
  QString path_;
  bool lineOpen_ = false;  // the file ends inside a line
};

}  // namespace scopera
