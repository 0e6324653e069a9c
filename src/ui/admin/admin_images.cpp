#include "admin_images.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace scopera {

namespace {
constexpr int kSize = 16;

QPixmap Draw(const std::function<void(QPainter&)>& draw) {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  return pixmap;
}

// Head and shoulders, with a light rim that keeps it visible on a selected row.
void Person(QPainter& p, const QColor& fill, const QColor& outline) {
  QPainterPath shape;
  shape.addEllipse(QRectF(5, 1.5, 6, 6));
  QPainterPath body;
  body.moveTo(2, 15);
  body.cubicTo(2, 8.5, 14, 8.5, 14, 15);
  body.closeSubpath();
  shape.addPath(body);
  p.setPen(QPen(QColor(255, 255, 255, 190), 2.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
  p.setPen(QPen(outline, 1));
  p.setBrush(fill);
  p.drawPath(shape);
}

void Person(QPainter& p, const QColor& colour) {
  Person(p, colour, colour.darker(150));
}

QPixmap User() {
  return Draw([](QPainter& p) { Person(p, QColor(70, 120, 190)); });
}

// The person greyed, with a red padlock over the lower right.
QPixmap LockedUser() {
  return Draw([](QPainter& p) {
    Person(p, QColor(165, 165, 165));
    p.setPen(QPen(QColor(150, 0, 0), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(9, 5.5, 5, 6), 0, 180 * 16);
    p.setPen(QPen(QColor(120, 0, 0), 1));
    p.setBrush(QColor(200, 30, 30));
    p.drawRect(QRectF(8, 8.5, 7, 6.5));
  });
}

// A red lamp with an exclamation mark, as the device tree shows an alarm.
QPixmap Alarm() {
  return Draw([](QPainter& p) {
    p.setPen(QPen(QColor(120, 0, 0), 1));
    p.setBrush(QColor(215, 30, 30));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 4.5), QPointF(8, 8.5));
    p.drawPoint(QPointF(8, 11.5));
  });
}

// A green arrow turning back on itself: the alarms were reset by hand.
QPixmap Reset() {
  return Draw([](QPainter& p) {
    const QColor green(30, 140, 50);
    p.setPen(QPen(green, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    QPainterPath head;
    head.moveTo(8.5, 0.5);
    head.lineTo(13.5, 3.5);
    head.lineTo(8.5, 6.5);
    head.closeSubpath();
    p.drawPath(head);
  });
}

// The person drawn hollow in grey: nobody was logged in.
QPixmap Guest() {
  return Draw([](QPainter& p) { Person(p, QColor(250, 250, 250), QColor(110, 110, 110)); });
}
}  // namespace

TAdminImages::TAdminImages() {
  const QPixmap none;
  Users = {User(), LockedUser()};
  Events = {User(), Alarm(), none, Reset(), none, Guest()};
}

}  // namespace scopera
