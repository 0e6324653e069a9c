#include "image_lists.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace scopera {

namespace {
using TDraw = std::function<void(QPainter&)>;

QPixmap Draw(const TDraw& draw) {
  QPixmap pixmap(TImageLists::kSize, TImageLists::kSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  return pixmap;
}

// A round lamp: the station's sign for a state.
QPixmap Lamp(const QColor& colour) {
  return Draw([colour](QPainter& p) {
    QRadialGradient glow(QPointF(6, 6), 8);
    glow.setColorAt(0, colour.lighter(170));
    glow.setColorAt(1, colour);
    p.setPen(QPen(colour.darker(160), 1));
    p.setBrush(glow);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  });
}

// A lamp still dark in the middle: the device has not reported a run yet.
QPixmap HollowLamp(const QColor& colour) {
  return Draw([colour](QPainter& p) {
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(QColor(245, 245, 245));
    p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
  });
}

// A lamp with an exclamation mark, readable without its colour.
QPixmap AlarmLamp(const QColor& colour) {
  return Draw([colour](QPainter& p) {
    p.setPen(QPen(colour.darker(160), 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 4.5), QPointF(8, 8.5));
    p.drawPoint(QPointF(8, 11.5));
  });
}

// The check of the chart's series tree, drawn for its black background: 0 partly shown,
// 1 not shown, 2 shown.
QPixmap SeriesCheck(int state) {
  return Draw([state](QPainter& p) {
    p.setPen(QPen(QColor(0, 200, 0), 1));
    p.setBrush(Qt::black);
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    if (state == 0) p.fillRect(QRectF(5, 5, 6, 6), QColor(0, 140, 0));
    if (state == 2) {
      p.setPen(QPen(QColor(0, 255, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5)}));
    }
  });
}

// A folder for a group, open or closed; a closed one carries a badge of the worst state
// inside when there is one.
QPixmap Folder(bool open, const QColor& badge) {
  return Draw([open, badge](QPainter& p) {
    const QColor paper(236, 196, 92);
    const QPen edge(QColor(150, 108, 30), 1);
    QPainterPath back(QPointF(1.5, 3.5));
    back.lineTo(6, 3.5);
    back.lineTo(7.5, 5);
    back.lineTo(14.5, 5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.setPen(edge);
    p.setBrush(open ? paper.darker(115) : paper);
    p.drawPath(back);
    if (open) {
      QPainterPath flap(QPointF(1.5, 13.5));
      flap.lineTo(4, 7.5);
      flap.lineTo(15.5, 7.5);
      flap.lineTo(13, 13.5);
      flap.closeSubpath();
      p.setBrush(paper.lighter(112));
      p.drawPath(flap);
    }
    if (badge.isValid()) {
      p.setPen(QPen(Qt::white, 1));
      p.setBrush(badge);
      p.drawEllipse(QRectF(8.5, 7.5, 7, 7));
    }
  });
}

// The tray's sign: a small air-handling unit with a lamp of the state.
QPixmap TrayImage(const QColor& lamp) {
  return Draw([lamp](QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 70), 1));
    p.setBrush(QColor(215, 220, 228));
    p.drawRoundedRect(QRectF(0.5, 3.5, 15, 10), 2, 2);
    p.setBrush(QColor(90, 100, 115));
    p.drawEllipse(QRectF(2.5, 5.5, 6, 6));
    p.setPen(QPen(QColor(230, 230, 230), 1));
    p.drawLine(QPointF(5.5, 6), QPointF(5.5, 11));
    p.drawLine(QPointF(3, 8.5), QPointF(8, 8.5));
    p.setPen(QPen(lamp.darker(150), 1));
    p.setBrush(lamp);
    p.drawEllipse(QRectF(10.5, 6.5, 4, 4));
  });
}

QPixmap Window(const TDraw& inside) {
  return Draw([inside](QPainter& p) {
    p.setPen(QPen(QColor(50, 70, 110), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.fillRect(QRectF(2, 2, 12, 3), QColor(60, 100, 170));
    inside(p);
  });
}
}  // namespace

QPixmap TImageLists::Blank(const QColor& fill) {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(fill);
  return pixmap;
}

TImageLists::TImageLists() {
  Tray = {TrayImage(QColor(40, 170, 60)),  TrayImage(QColor(150, 150, 150)),
          TrayImage(QColor(60, 110, 200)), TrayImage(QColor(220, 40, 30)),
          TrayImage(QColor(230, 160, 20)), TrayImage(QColor(120, 60, 160))};
  // Device tree pictures by index: 0 on, 3 new run, 4 alarm, 5 no answer, 6 off, 7 group,
  // 8 group with an alarm, 9 group with a device not answering, 10 group expanded; 11 and 12
  // are 8 and 9 opened, shown while such a group is being expanded. 1 and 2 are not tree
  // states.
  Square = {Lamp(QColor(60, 170, 70)),
            Lamp(QColor(120, 160, 220)),
            Lamp(QColor(90, 130, 200)),
            HollowLamp(QColor(110, 140, 190)),
            AlarmLamp(QColor(215, 40, 30)),
            Lamp(QColor(240, 175, 30)),
            Lamp(QColor(105, 105, 105)),
            Folder(false, QColor()),
            Folder(false, QColor(215, 40, 30)),
            Folder(false, QColor(240, 175, 30)),
            Folder(true, QColor()),
            Folder(true, QColor(215, 40, 30)),
            Folder(true, QColor(240, 175, 30))};
  Regulator = {Lamp(QColor(60, 170, 70)),  Lamp(QColor(170, 170, 170)), Lamp(QColor(220, 50, 40)),
               Lamp(QColor(240, 190, 30)), Lamp(QColor(60, 110, 200)),  Lamp(QColor(140, 140, 140)),
               Lamp(QColor(250, 120, 40)), Lamp(QColor(100, 60, 160))};
  Forms = {
      // settings: sliders
      Window([](QPainter& p) {
        p.setPen(QPen(QColor(80, 80, 80), 1));
        for (int y : {7, 10, 13}) p.drawLine(4, y, 12, y);
        p.setBrush(QColor(220, 120, 30));
        p.drawRect(5, 6, 2, 2);
        p.drawRect(9, 9, 2, 2);
        p.drawRect(6, 12, 2, 2);
      }),
      // chart: a curve
      Window([](QPainter& p) {
        QPainterPath path(QPointF(3, 12));
        path.cubicTo(QPointF(6, 4), QPointF(9, 14), QPointF(13, 6));
        p.setPen(QPen(QColor(200, 40, 40), 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
      }),
      // table: a grid
      Window([](QPainter& p) {
        p.setPen(QPen(QColor(120, 120, 140), 1));
        for (int y : {8, 11}) p.drawLine(2, y, 14, y);
        for (int x : {6, 10}) p.drawLine(x, 5, x, 14);
      }),
      // schedule: a clock
      Window([](QPainter& p) {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.drawEllipse(QRectF(4.5, 6, 7, 7));
        p.drawLine(QPointF(8, 9.5), QPointF(8, 7.5));
        p.drawLine(QPointF(8, 9.5), QPointF(10, 9.5));
      }),
  };
  Menu = {Lamp(QColor(60, 110, 200)), Lamp(QColor(60, 170, 70)), Lamp(QColor(220, 50, 40))};
  IO = {Lamp(QColor(60, 170, 70)), Lamp(QColor(170, 170, 170)), Lamp(QColor(220, 50, 40)),
        Lamp(QColor(60, 110, 200))};
  IOState = {Lamp(QColor(60, 170, 70)), Lamp(QColor(170, 170, 170)), Lamp(QColor(220, 50, 40))};
  IOMon = {SeriesCheck(0), SeriesCheck(1), SeriesCheck(2)};
  Ports = {Lamp(QColor(60, 110, 200)), Lamp(QColor(60, 170, 70)), Lamp(QColor(170, 170, 170)),
           Lamp(QColor(240, 190, 30)), Lamp(QColor(220, 50, 40))};
}

void TImageLists::BuildIoIcons() {
  while (IO.size() < 10) IO.append(Blank(Qt::white));
  while (IOMon.size() < 10) IOMon.append(QPixmap());
  QFont font("Arial");
  font.setPointSize(9);
  for (QChar letter : QString("QDPYEBX")) {
    for (int n = 1; n <= 10; ++n) {
      QPixmap pixmap = Blank(Qt::white);
      QPainter painter(&pixmap);
      painter.setFont(font);
      painter.setPen(QColor(0, 128, 0));
      painter.drawText(QRect(1, 0, kSize - 1, kSize), Qt::AlignLeft | Qt::AlignTop,
                       letter + QString::number(n));
      IO.append(pixmap);
    }
  }
}

}  // namespace scopera
