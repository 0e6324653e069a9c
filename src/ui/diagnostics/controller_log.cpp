#include "controller_log.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/date_time.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"

namespace scopera {

namespace {
// Enough of the file's end for the window's lines at a generous 200 bytes each.
constexpr qint64 kTailBytes = qint64(TFControllerLog::kMaxLines) * 200;

QByteArray WithCrLf(const QString& text) {
  QString lines = text;
  lines.replace("\r\n", "\n");
  lines.replace('\n', "\r\n");
  return ToCp1250(lines);
}
}  // namespace

TFControllerLog::TFControllerLog(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      RELog(new TLogView(this)),
      path_(LogPath()) {
  setObjectName("TFControllerLog");
  setWindowTitle("Controler Log");
  RELog->setObjectName("RELog");
  RELog->SetMaxLines(kMaxLines);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(RELog);
  resize(640, 420);

  LoadTail();
  const QString session =
      "Session " + DateTimeText(QDateTime::currentDateTime()) + " -------------------------------";
  RELog->AddLine(session);
  Write((lineOpen_ ? "\r\n" : "") + session + "\r\n");
}

QString TFControllerLog::LogPath() {
  return LibraryDir() + "err.log";
}

// Only the end of err.log is read: the file may hold up to its limit.
void TFControllerLog::LoadTail() {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return;
  const qint64 size = file.size();
  const qint64 from = std::max<qint64>(0, size - kTailBytes);
  if (!file.seek(from)) return;
  QByteArray tail = file.readAll();
  lineOpen_ = !tail.isEmpty() && !tail.endsWith('\n');
  if (from > 0) tail.remove(0, tail.indexOf('\n') + 1);  // a line cut by the seek
  QString text = FromCp1250(tail);
  text.replace("\r\n", "\n");
  RELog->setPlainText(text);
}

void TFControllerLog::Append(const QString& text, TColor colour) {
  RELog->Append(text, colour);
  Write(text);
}

void TFControllerLog::Write(const QString& text) {
  const QByteArray bytes = WithCrLf(text);
  if (bytes.isEmpty()) return;
  QFile file(path_);
  bool written = file.open(QIODevice::WriteOnly | QIODevice::Append);
  if (written && !lineOpen_ && file.size() > 0 && file.size() + bytes.size() > kMaxFileBytes) {
    file.close();
    QFile::remove(path_ + ".1");
    QFile::rename(path_, path_ + ".1");
    written = file.open(QIODevice::WriteOnly | QIODevice::Append);
  }
  written = written && file.write(bytes) == bytes.size() && file.flush();
  const QString reason = file.errorString();
  file.close();
  if (written) lineOpen_ = !bytes.endsWith('\n');
  // Told once in the window, and again only after a write has succeeded.
  if (!written && !writeFailed_)
    RELog->Append(
        DateTimeText(QDateTime::currentDateTime()) + " err.log not written: " + reason + "\r\n",
        clRed);
  writeFailed_ = !written;
}

void TFControllerLog::closeEvent(QCloseEvent* event) {
  event->accept();
}

}  // namespace scopera
