/*
 * Shows when the gateway was last updated and sends it an update file the operator picks. The date
 * is read through the session's Exchange after the page is shown; a click leads from the file
 * dialog to Upload, which checks the file, runs the transfer and writes the outcome to PStatus in
 * place of the date. Both exchanges run inside a TGatewaySession::Scope, and the upload path gives
 * up while the session is busy. A timer redraws the small animation for as long as the transfer
 * lasts.
 */
#include "gateway_update_page.h"

#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "commsetup/gateway_admin.h"
#include "commsetup/gateway_session.h"
#include "commsetup/update_file.h"
#include "platform/message_pump.h"
#include "platform/operator_prompts.h"

namespace scopera {

TGatewayUpdatePage::TGatewayUpdatePage(TGatewaySession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName("TSUpdate");
  PStatus = new QLabel(this);
  PStatus->setObjectName("PStatus");
  PStatus->setAlignment(Qt::AlignCenter);
  PStatus->setFrameShape(QFrame::StyledPanel);
  PStatus->setMinimumHeight(48);
  PStatus->setWordWrap(true);
  Animation = new QLabel(this);
  Animation->setFixedSize(96, 24);
  Animation->hide();
  Gauge = new QProgressBar(this);
  Gauge->setObjectName("Gauge");
  Gauge->hide();
  BUpdate = new QPushButton("Update", this);
  BUpdate->setObjectName("BUpdate");
  connect(BUpdate, &QPushButton::clicked, this, &TGatewayUpdatePage::BUpdateClick);
  animationTimer_.setInterval(120);
  connect(&animationTimer_, &QTimer::timeout, this, &TGatewayUpdatePage::DrawAnimation);

  auto* progress = new QHBoxLayout;
  progress->addWidget(Animation);
  progress->addWidget(Gauge, 1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(BUpdate);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PStatus);
  layout->addLayout(progress);
  layout->addStretch();
  layout->addLayout(row);
}

void TGatewayUpdatePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Read once the page is on the screen and the gateway is free, never inside the show event.
  session_.WhenIdle(this, [this] {
    // The session may become free after the operator has already left the page; then nothing is
    // read.
    if (isVisible()) Refresh();
  });
}

void TGatewayUpdatePage::Refresh() {
  const TGatewaySession::Scope busy(session_);
  PStatus->setText(ReadUpdateDateText(session_.Exchange));
}

// Pages of a file going to the gateway, one after another.
void TGatewayUpdatePage::DrawAnimation() {
  // frame_ runs from 0 to 5 and wraps, so the first page lights up again after the last.
  frame_ = (frame_ + 1) % 6;
  QPixmap pixmap(Animation->size());
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(80, 80, 90), 1));
  painter.setBrush(QColor(250, 250, 250));
  painter.drawRect(QRectF(2.5, 4.5, 12, 15));  // the file
  painter.setBrush(QColor(70, 110, 170));
  painter.drawRect(QRectF(78.5, 4.5, 15, 15));  // the gateway
  for (int i = 0; i < 6; ++i) {
    painter.setPen(Qt::NoPen);
    // The page whose index equals frame_ is opaque, the other five faint. Page i starts at x = 20
    // + 9.5 * i, so the row spans 20 to 73.5, between the file's edge at 14.5 and the gateway's at
    // 78.5.
    painter.setBrush(QColor(40, 110, 190, i == frame_ ? 255 : 60));
    painter.drawRect(QRectF(20 + 9.5 * i, 10, 6, 4));
  }
  Animation->setPixmap(pixmap);
}

void TGatewayUpdatePage::BUpdateClick() {
  if (session_.Busy()) return;
  const QString path =
      QFileDialog::getOpenFileName(this, "Open KVR Nexoda update file", session_.UpdateFilesPath,
                                   "KVR Nexoda updates (*.gwu);;All files (*)");
  if (!path.isEmpty()) Upload(path);
}

bool TGatewayUpdatePage::Upload(const QString& path) {
  // Asked again although BUpdateClick has asked: the file dialog ran the event loop meanwhile, and
  // Upload can also be called directly.
  if (session_.Busy()) return false;
  // The whole file is checked first: a damaged one is refused before anything is sent.
  const TUpdateCheck update = ReadUpdateFile(path);
  if (!update.Ok) {
    session_.Prompts.ShowWarning(QString::fromUtf8("Plik aktualizacji nie został wysłany:\r\n") +
                                 update.Problem);
    return false;
  }
  TUploadResult result;
  {
    // Covers the whole transfer and ends with this inner block, before the outcome is shown.
    const TGatewaySession::Scope busy(session_);
    Gauge->setRange(0, int(update.FileSize));
    Gauge->setValue(0);
    Gauge->show();
    Animation->show();
    animationTimer_.start();
    PStatus->setText(QString::fromUtf8("Trwa aktualizoanie plików servera..."));
    PumpMessages();
    result = UploadUpdate(session_.Exchange, update, QFileInfo(path).lastModified(),
                          TransferLogPath(QDate::currentDate()),
                          [this](qint64 position) { Gauge->setValue(int(position)); });
    animationTimer_.stop();
    Animation->hide();
  }
  // Success and failure both end here; the result supplies the text for either.
  PStatus->setText(result.Text());
  return result.Ok;
}

}  // namespace scopera
