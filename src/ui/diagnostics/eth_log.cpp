/*
 * Runs a log window whose lines arrive through AppendLine and LogClient and leave by the line
 * limit or the Clear command. Both entry points add the line break themselves, so callers pass
 * bare text. Nothing here is written to a file.
 */
#include "eth_log.h"

#include <QMenu>
#include <QTime>
#include <QVBoxLayout>

#include "platform/date_time.h"

namespace scopera {

TFEthLog::TFEthLog(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      RE1(new TLogView(this)),
      PopupMenu1(new QMenu(this)),
      Clear1(PopupMenu1->addAction("Clear")) {
  setObjectName("TFEthLog");
  setWindowTitle("Ethernet Log");
  RE1->setObjectName("RE1");
  RE1->SetMaxLines(kMaxLines);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(RE1);
  resize(600, 420);

  PopupMenu1->setObjectName("PopupMenu1");
  Clear1->setObjectName("Clear1");
  connect(Clear1, &QAction::triggered, this, &TFEthLog::Clear);
  RE1->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scrolling view the position arrives in viewport coordinates, so it is mapped through the
  // viewport and not the view itself.
  connect(RE1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu1->popup(RE1->viewport()->mapToGlobal(pos)); });
}

bool TFEthLog::IsVisible() const {
  return isVisible();
}

void TFEthLog::AppendLine(const QString& text, TColor colour) {
  RE1->Append(text + "\r\n", colour);
}

void TFEthLog::LogClient(int code, const QString& text) {
  // One arg call fills all three places, so a "%1" inside text stays as it is. Code 7 with "ok"
  // ends the line with "(7) ok".
  RE1->Append(QString("%1 : (%2) %3\r\n")
                  .arg(LongTimeText(QTime::currentTime()), QString::number(code), text),
              clGreen);
}

void TFEthLog::SetClientActive(bool connected) {
  // The connection state is kept nowhere else in this class; the title alone shows it.
  setWindowTitle(connected ? "ETH Client : Aktywny" : "ETH Client : Nieaktywny");
}

void TFEthLog::Clear() {
  RE1->clear();
}

}  // namespace scopera
