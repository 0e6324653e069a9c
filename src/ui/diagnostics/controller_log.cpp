#include "controller_log.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QVBoxLayout>

#include "platform/date_time.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"

namespace scopera {

TFControllerLog::TFControllerLog(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      RELog(new TLogView(this)),
      path_(LogPath()) {
  setObjectName("TFControllerLog");
  setWindowTitle("Controler Log");
  RELog->setObjectName("RELog");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(RELog);
  resize(640, 420);

  QFile file(path_);
  if (file.open(QIODevice::ReadOnly)) {
    QString text = FromCp1250(file.readAll());
    text.replace("\r\n", "\n");
    RELog->setPlainText(text);
  }
  RELog->AddLine("Session " + DateTimeText(QDateTime::currentDateTime()) +
                 " -------------------------------");
  unsaved_ = true;
  connect(RELog->document(), &QTextDocument::contentsChanged, this, [this] { unsaved_ = true; });
}

TFControllerLog::~TFControllerLog() {
  if (unsaved_) SaveLog();
}

QString TFControllerLog::LogPath() {
  return LibraryDir() + "err.log";
}

void TFControllerLog::Append(const QString& text, TColor colour) {
  RELog->Append(text, colour);
}

bool TFControllerLog::SaveLog() {
  QString text = RELog->toPlainText();
  text.replace('\n', "\r\n");
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(ToCp1250(text));
  if (!file.commit()) return false;
  unsaved_ = false;
  return true;
}

void TFControllerLog::closeEvent(QCloseEvent* event) {
  SaveLog();
  event->accept();
}

}  // namespace scopera
