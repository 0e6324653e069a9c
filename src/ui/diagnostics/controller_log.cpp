/*
 * Sends each log text to the window first and then to the file. At start the window is filled from
 * the end of the file, and the session line then goes to both, so earlier runs stand above the new
 * one. The outcome of each write passes through NoteWritten, which reports failures in the window.
 */
#include "controller_log.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QVBoxLayout>

#include "platform/date_time.h"

namespace scopera {

namespace {
// Enough of the file's end for the window's lines at a generous 200 bytes each.
constexpr qint64 kTailBytes = qint64(TFControllerLog::kMaxLines) * 200;
}  // namespace

TFControllerLog::TFControllerLog(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), RELog(new TLogView(this)) {
  setObjectName("TFControllerLog");
  setWindowTitle("Controler Log");
  RELog->setObjectName("RELog");
  RELog->SetMaxLines(kMaxLines);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(RELog);
  resize(640, 420);

  // Read before BeginSession, so that this run's session line is not shown twice. The limit is
  // 5000 lines times 200, or 1,000,000 bytes.
  RELog->setPlainText(file_.Tail(kTailBytes));
  const QString session = TErrorLogFile::SessionLine();
  RELog->AddLine(session);
  QString reason;
  NoteWritten(file_.BeginSession(session, &reason), reason);
}

QString TFControllerLog::LogPath() {
  return TErrorLogFile::Path();
}

void TFControllerLog::Append(const QString& text, TColor colour) {
  RELog->Append(text, colour);
  QString reason;
  NoteWritten(file_.Write(text, &reason), reason);
}

void TFControllerLog::NoteWritten(bool written, const QString& reason) {
  // Appends to RELog directly, since this class's Append would try the file again. Fail, fail,
  // success, fail gives two notices.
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
