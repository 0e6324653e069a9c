/*
 * Paints the fixed-size start-up window, a gradient banner with the titles below it, and keeps the
 * progress line in a child label so that a new text needs no redrawing code here.
 */
#include "splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace scopera {

TFHelo::TFHelo(bool stayOnTop, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint |
                          (stayOnTop ? Qt::WindowStaysOnTopHint : Qt::WindowFlags())) {
  setObjectName("TFHelo");
  setFixedSize(501, 300);
  setAutoFillBackground(true);
  QPalette palette;
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  progress_ = new QLabel("Please be patient, initialization in progress...", this);
  progress_->setGeometry(16, 268, 469, 20);
  // Without a primary screen the window keeps its default position. Subtracting the window's own
  // centre, (250, 149), turns the screen's centre into a top-left corner.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TFHelo::SetProgress(const QString& text) {
  progress_->setText(text);
  // Paints at once instead of waiting for the event loop, which a long start-up step would hold
  // up, leaving the previous text on show.
  progress_->repaint();
}

QString TFHelo::Progress() const { return progress_->text(); }

void TFHelo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), Qt::white);
  // A band of air: the station's colours, cold to warm.
  QLinearGradient band(0, 0, width(), 0);
  band.setColorAt(0, QColor(40, 110, 190));
  band.setColorAt(1, QColor(220, 90, 40));
  p.fillRect(QRect(0, 0, width(), 120), band);
  p.setPen(QPen(QColor(255, 255, 255, 160), 3));
  for (int i = 0; i < 4; ++i) {
    QPainterPath wave(QPointF(0, 30 + 22 * i));
    // Each arc spans 60 pixels. At width 501 the last starts at x = 480 and ends at 540, so the
    // wave reaches the right edge and the excess is clipped.
    for (int x = 0; x <= width(); x += 60)
      wave.quadTo(QPointF(x + 30, 18 + 22 * i), QPointF(x + 60, 30 + 22 * i));
    p.drawPath(wave);
  }
  QFont title = font();
  title.setPointSize(26);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(40, 50, 70));
  p.drawText(QRect(0, 140, width(), 50), Qt::AlignCenter, "KVR Scopera 3.1");
  QFont sub = font();
  sub.setPointSize(11);
  p.setFont(sub);
  p.setPen(QColor(100, 110, 130));
  p.drawText(QRect(0, 190, width(), 30), Qt::AlignCenter,
             QString::fromUtf8("Monitoring i sterowanie regulatorów KVR"));
}

}  // namespace scopera
