/*
 * Appends one line per call to the notification log. The line is built before the lock is taken;
 * under the lock the file is opened, moved aside if the line would not fit, and written.
 */
#include "notify/notify_log.h"

#include <QFile>
#include <mutex>

#include "platform/date_time.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"
#include "platform/time_stamp.h"

namespace scopera {

namespace {
// One for the process, not one per object, because separate TNotifyLog objects may write to the
// same path.
std::mutex writing;

// A field holds no TAB and no line break: they would split the line.
QString Field(QString text) {
  for (QChar& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}
}  // namespace

TNotifyLog::TNotifyLog(QString path) : path_(std::move(path)) {}

QString TNotifyLog::DefaultPath() {
  return LibraryDir() + "notify.log";
}

bool TNotifyLog::Append(const QString& recipient, const QString& event, const QString& result,
                        const QString& answer) {
  const QByteArray line = ToCp1250(TimeStampText(Now()) + '\t' + Field(recipient) + '\t' +
                                   Field(event) + '\t' + Field(result) + '\t' + Field(answer)) +
                          "\r\n";
  const std::lock_guard<std::mutex> lock(writing);
  QFile file(path_);
  bool written = file.open(QIODevice::WriteOnly | QIODevice::Append);
  // An empty file is never moved, however long the line. At 10485700 bytes a line of 60 still
  // fits; one of 61 begins a new file.
  if (written && file.size() > 0 && file.size() + line.size() > kMaxFileBytes) {
    file.close();
    // QFile::rename does not replace an existing file.
    QFile::remove(path_ + ".1");
    QFile::rename(path_, path_ + ".1");
    written = file.open(QIODevice::WriteOnly | QIODevice::Append);
  }
  // The flush counts as well, since buffered data may fail only there.
  written = written && file.write(line) == line.size() && file.flush();
  error_ = written ? QString() : file.errorString();
  return written;
}

}  // namespace scopera
