#pragma once

#include <QString>

namespace scopera {

// The notification log, Library/notify.log: one line per attempt to send a message and per
// message given up, five fields separated by one TAB, in code page 1250 with CR LF, as the
// journal writes them:
//   time stamp ("2026/03/14 02:14:37.123"), recipient, event, result, answer.
// The administrator panel shows it. Beyond 10 MB the file moves to notify.log.1 (replacing the
// one before) and a new one begins. Any thread may write; the lines do not mix.
class TNotifyLog {
 public:
  static constexpr qint64 kMaxFileBytes = 10LL * 1024 * 1024;

  explicit TNotifyLog(QString path);
  static QString DefaultPath();  // LibraryDir() + "notify.log"
  const QString& Path() const { return path_; }

  // False when the line could not be written (Error says why).
  bool Append(const QString& recipient, const QString& event, const QString& result,
              const QString& answer);
  const QString& Error() const { return error_; }

 private:
  QString path_;
  QString error_;
};

}  // namespace scopera
