/*
 * Paints the tree's small pictures in code instead of loading image files. PortImages passes one
 * painting function per picture to Draw, which prepares a transparent pixmap and an antialiased
 * painter for it.
 */
#include "port_images.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace scopera {

namespace {
// Runs the given function at once, before returning, so a lambda passed here may use its caller's
// locals.
QPixmap Draw(const std::function<void(QPainter&)>& draw) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  return pixmap;
}

// A plug seen from its face: the sign of one way to connect.
QPixmap Plug(const QColor& colour) {
  return Draw([colour](QPainter& p) {
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    // Half-pixel coordinates centre a pen of width 1 on whole pixels, which keeps the outline
    // sharp under antialiasing.
    p.drawRoundedRect(QRectF(3.5, 2.5, 9, 8), 2, 2);
    p.drawRect(QRectF(6.5, 10.5, 3, 4));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 4.5, 1.5, 3));
    p.drawRect(QRectF(9, 4.5, 1.5, 3));
  });
}
}  // namespace

QList<QPixmap> PortImages() {
  const QPixmap entry = Plug(QColor(90, 110, 140));
  // In use: a green disc with a tick, readable without its colour.
  const QPixmap inUse = Draw([](QPainter& p) {
    p.setPen(QPen(QColor(30, 110, 45), 1));
    p.setBrush(QColor(60, 170, 75));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5)}));
  });
  // Serial ports: a nine-pin connector shell.
  const QPixmap serial = Draw([](QPainter& p) {
    QPainterPath shell(QPointF(1.5, 4.5));
    shell.lineTo(14.5, 4.5);
    shell.lineTo(12.5, 11.5);
    shell.lineTo(3.5, 11.5);
    shell.closeSubpath();
    p.setPen(QPen(QColor(70, 70, 80), 1));
    p.setBrush(QColor(170, 175, 185));
    p.drawPath(shell);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 50));
    // Five pins above and four below make nine. The upper row runs from x = 3.8 to 12.2; the lower
    // one starts at 4.9, about half a step further, and so sits in the gaps.
    for (int i = 0; i < 5; ++i) p.drawEllipse(QPointF(3.8 + 2.1 * i, 6.8), 0.8, 0.8);
    for (int i = 0; i < 4; ++i) p.drawEllipse(QPointF(4.9 + 2.1 * i, 9.2), 0.8, 0.8);
  });
  // Modems: a box with its lamps, sending waves.
  const QPixmap modems = Draw([](QPainter& p) {
    p.setPen(QPen(QColor(70, 70, 80), 1));
    p.setBrush(QColor(200, 200, 205));
    p.drawRoundedRect(QRectF(0.5, 7.5, 11, 6), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 170, 75));
    p.drawEllipse(QPointF(3.5, 10.5), 1, 1);
    p.setBrush(QColor(240, 180, 30));
    p.drawEllipse(QPointF(6.5, 10.5), 1, 1);
    p.setPen(QPen(QColor(40, 90, 170), 1.3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: from -10
    // degrees over 100 degrees, up to 90. Both arcs share the centre (9, 4), with radii 3 and 5.
    p.drawArc(QRectF(6, 1, 6, 6), -10 * 16, 100 * 16);
    p.drawArc(QRectF(4, -1, 10, 10), -10 * 16, 100 * 16);
  });
  // The Internet: a globe.
  const QPixmap internet = Draw([](QPainter& p) {
    p.setPen(QPen(QColor(30, 80, 150), 1));
    p.setBrush(QColor(90, 150, 220));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(235, 245, 255), 1));
    p.drawEllipse(QRectF(5, 1.5, 6, 13));
    p.drawLine(QPointF(2, 8), QPointF(14, 8));
    // The two parallels lie 3.2 above and below the equator at y = 8.
    p.drawLine(QPointF(3, 4.8), QPointF(13, 4.8));
    p.drawLine(QPointF(3, 11.2), QPointF(13, 11.2));
  });
  // The order is the contract: callers pick a picture by its index in this list.
  return {entry, inUse, serial, modems, internet};
}

}  // namespace scopera
