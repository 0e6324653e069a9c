/*
 * Appends log text to one file and reads its end back, opening the file anew for each operation.
 * The flag lineOpen_ links the calls: the constructor, Tail and Write set it from the last byte
 * they see, BeginSession uses it to finish a broken line, and Write uses it to hold back the move
 * to ".1".
 */
#include "error_log_file.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>

#include "platform/date_time.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"

namespace scopera {

namespace {
QByteArray WithCrLf(const QString& text) {
  QString lines = text;
  // Reducing CR LF to LF first keeps text that already has CR LF from ending up with CR CR LF.
  lines.replace("\r\n", "\n");
  lines.replace('\n', "\r\n");
  return ToCp1250(lines);
}
}  // namespace

TErrorLogFile::TErrorLogFile(const QString& path) : path_(path) {
  Reopen();
}

QString TErrorLogFile::Path() {
  return LibraryDir() + "err.log";
}

QString TErrorLogFile::Tail(qint64 bytes) {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  const qint64 from = std::max<qint64>(0, file.size() - bytes);
  if (!file.seek(from)) return QString();
  QByteArray tail = file.readAll();
  lineOpen_ = !tail.isEmpty() && !tail.endsWith('\n');
  if (from > 0) tail.remove(0, tail.indexOf('\n') + 1);  // a line cut by the seek
  QString text = FromCp1250(tail);
  text.replace("\r\n", "\n");
  return text;
}

QString TErrorLogFile::SessionLine() {
  return "Session " + DateTimeText(QDateTime::currentDateTime()) +
         " -------------------------------";
}

bool TErrorLogFile::BeginSession(const QString& line, QString* error) {
  return Write((lineOpen_ ? "\r\n" : "") + line + "\r\n", error);
}

bool TErrorLogFile::Write(const QString& text, QString* error) {
  const QByteArray bytes = WithCrLf(text);
  if (bytes.isEmpty()) return true;
  QFile file(path_);
  bool written = file.open(QIODevice::WriteOnly | QIODevice::Append);
  // An empty file is not moved, so a text larger than the limit still goes out whole.
  if (written && !lineOpen_ && file.size() > 0 && file.size() + bytes.size() > kMaxFileBytes) {
    file.close();
    // QFile::rename does not overwrite, so the older copy has to go first.
    QFile::remove(path_ + ".1");
    QFile::rename(path_, path_ + ".1");
    written = file.open(QIODevice::WriteOnly | QIODevice::Append);
  }
  // QFile buffers writes, so a full disk may show only at the flush.
  written = written && file.write(bytes) == bytes.size() && file.flush();
  if (!written && error) *error = file.errorString();
  file.close();
  if (written) lineOpen_ = !bytes.endsWith('\n');
  return written;
}

void TErrorLogFile::Reopen() {
  QFile file(path_);
  lineOpen_ = false;
  if (!file.open(QIODevice::ReadOnly) || file.size() == 0 || !file.seek(file.size() - 1)) return;
  char last = '\n';
  lineOpen_ = file.getChar(&last) && last != '\n';
}

}  // namespace scopera
