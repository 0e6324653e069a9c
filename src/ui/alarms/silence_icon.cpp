#include "alarms/silence_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace scopera {

namespace {
QPixmap Draw(int size) {
  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 16.0, size / 16.0);
  // The loudspeaker: a box and its cone, dark grey.
  QPainterPath speaker;
  speaker.moveTo(1.5, 5.5);
  speaker.lineTo(4.5, 5.5);
  speaker.lineTo(8.5, 2);
  speaker.lineTo(8.5, 14);
  speaker.lineTo(4.5, 10.5);
  speaker.lineTo(1.5, 10.5);
  speaker.closeSubpath();
  painter.setPen(QPen(QColor(40, 40, 40), 1));
  painter.setBrush(QColor(96, 96, 96));
  painter.drawPath(speaker);
  // Crossed out in the red of the alarm pictures.
  painter.setPen(QPen(QColor(200, 0, 0), 1.8, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(10, 5), QPointF(15, 11));
  painter.drawLine(QPointF(15, 5), QPointF(10, 11));
  return picture;
}
}  // namespace

QIcon SilenceIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48}) icon.addPixmap(Draw(size));
  return icon;
}

}  // namespace scopera
