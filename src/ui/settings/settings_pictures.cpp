/*
 * Builds icons that are drawn on demand with QPainter instead of being loaded from image files.
 * Each function that returns an icon only wraps its arguments in a lambda, captured by value
 * because the icon outlives the call; the drawing happens when Qt asks the engine for it. The
 * engine maps the requested rectangle onto the 16-unit grid and runs the lambda, so all
 * coordinates below are grid units, with y growing downwards. The picture switches end in a
 * default branch, so an unlisted number still draws something.
 */
#include "settings_pictures.h"

#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <functional>

#include "devices/device.h"

namespace scopera {

namespace {

// Paints on a grid 16 units high and `width` units wide.
using TPaint = std::function<void(QPainter&, double width)>;

// A picture drawn on a grid 16 units high, scaled to the height it is asked for; a square
// picture asked for a wider place keeps its shape at the left. Disabled, it fades.
class TPaintedIcon : public QIconEngine {
 public:
  explicit TPaintedIcon(TPaint paint) : paint_(std::move(paint)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    // An empty rectangle would give a scale of zero, and the width below is divided by it.
    if (rect.isEmpty()) return;
    const double scale = rect.height() / 16.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // The shift comes before the scaling because the corner is in the painter's own units; after
    // it, the offset would be multiplied by the scale as well.
    painter->translate(rect.topLeft());
    painter->scale(scale, scale);
    if (mode == QIcon::Disabled) painter->setOpacity(0.4);
    // The width goes back into grid units: a 39 by 24 place has scale 1.5 and is 26 units wide.
    paint_(*painter, rect.width() / scale);
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    // A new QPixmap has undefined contents, and the pictures leave parts of their area unpainted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }

  // Grants the whole requested place, so a picture wider than it is high is not cut down to a
  // square.
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  // QIcon clones its engine when a shared icon has to be detached; the copy gets its own paint
  // function with the captured values.
  QIconEngine* clone() const override { return new TPaintedIcon(paint_); }

 private:
  TPaint paint_;
};

QIcon Painted(TPaint paint) {
  // The QIcon takes ownership of the engine.
  return QIcon(new TPaintedIcon(std::move(paint)));
}

// Most pictures are square and ignore the width they are given.
QIcon Square(std::function<void(QPainter&)> paint) {
  return Painted([paint = std::move(paint)](QPainter& p, double) { paint(p); });
}

// A round lamp with a soft light in its upper left.
void DrawLamp(QPainter& p, const QRectF& rect, const QColor& colour) {
  // The centre lies 35% in from the top left. For a 12-unit lamp at (2, 2) that is (6.2, 6.2) with
  // radius 8.4; beyond the radius the plain colour continues. The pen and brush set here stay on
  // the painter, so callers set their own before drawing on top.
  QRadialGradient glow(rect.topLeft() + QPointF(rect.width() * 0.35, rect.height() * 0.35),
                       rect.width() * 0.7);
  glow.setColorAt(0, colour.lighter(160));
  glow.setColorAt(1, colour);
  p.setPen(QPen(colour.darker(170), 1));
  p.setBrush(glow);
  p.drawEllipse(rect);
}

QColor KindColour(TRegKind kind) {
  switch (kind) {
    case TRegKind::B:
      return QColor(196, 78, 32);  // resistive: temperatures
    case TRegKind::X:
      return QColor(36, 104, 176);  // analogue inputs
    case TRegKind::E:
      return QColor(38, 128, 62);  // digital inputs
    case TRegKind::P:
      return QColor(122, 62, 160);  // modulated outputs
    case TRegKind::Y:
      return QColor(18, 128, 128);  // analogue outputs
    case TRegKind::Q:
      return QColor(176, 120, 0);  // relays
    case TRegKind::D:
      return QColor(120, 84, 48);  // triacs
  }
  // Reached only by a value outside the listed kinds; the switch has no default.
  return Qt::gray;
}

}  // namespace

QIcon RegisterGroupIcon(int picture) {
  return Square([picture](QPainter& p) {
    p.setPen(QPen(QColor(90, 96, 110), 1));
    p.setBrush(QColor(236, 240, 246));
    p.drawRoundedRect(QRectF(0.5, 1.5, 15, 13), 2, 2);
    QPen line(QColor(30, 60, 120), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(line);
    // Without this the frame's fill would also fill the area enclosed by the open paths below.
    p.setBrush(Qt::NoBrush);
    switch (picture) {
      case rgDigital: {  // an open switch
        p.setBrush(QColor(30, 60, 120));
        p.drawEllipse(QPointF(3.5, 10), 1.3, 1.3);
        p.drawEllipse(QPointF(12.5, 10), 1.3, 1.3);
        p.drawLine(QPointF(4.5, 9.5), QPointF(11, 4.5));
        break;
      }
      case rgAnalog: {  // a sine
        QPainterPath wave(QPointF(2, 8));
        wave.cubicTo(QPointF(4.5, 1.5), QPointF(6, 1.5), QPointF(8, 8));
        wave.cubicTo(QPointF(10, 14.5), QPointF(11.5, 14.5), QPointF(14, 8));
        p.drawPath(wave);
        break;
      }
      case rgResistive: {  // a resistor's zigzag
        QPainterPath zig(QPointF(1.5, 8));
        zig.lineTo(4, 8);
        const double xs[] = {5, 6.6, 8.2, 9.8, 11.4};
        // The sign flips at each point, so the peaks run 4.5, 11.5, 4.5, 11.5, 4.5 around the
        // middle line at 8.
        double up = -1;
        for (double x : xs) {
          zig.lineTo(x, 8 + 3.5 * up);
          up = -up;
        }
        zig.lineTo(12, 8);
        zig.lineTo(14.5, 8);
        p.drawPath(zig);
        break;
      }
      default: {  // modulated: pulses of growing width
        QPainterPath pulses(QPointF(1.5, 12));
        double x = 1.5;
        for (double width : {1.5, 2.5, 3.5}) {
          pulses.lineTo(x, 4);
          pulses.lineTo(x + width, 4);
          pulses.lineTo(x + width, 12);
          // Moves past the pulse and a gap of 1.5: the pulses start at 1.5, 4.5 and 8.5, and the
          // line ends at 13.5, inside the frame.
          x += width + 1.5;
          pulses.lineTo(x, 12);
        }
        p.drawPath(pulses);
        break;
      }
    }
  });
}

// A tag with the register's key, as wide as the place it is shown in.
QIcon RegisterIcon(TRegKind kind, int number) {
  const QColor colour = KindColour(kind);
  const QString key = RegKindLetter(kind) + QString::number(number);
  return Painted([colour, key](QPainter& p, double width) {
    // Never narrower than 15 units; in a place narrower than it is high, the tag runs past the
    // right edge.
    const QRectF tag(0.5, 0.5, std::max(width, 16.0) - 1, 15);
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    p.drawRoundedRect(tag, 3, 3);
    QFont font("DejaVu Sans");
    font.setBold(true);
    // The size is in grid units and grows with the icon. A 26-unit place gives a tag of 25 and the
    // larger font; a square one gives 15 and the smaller, so that a longer key has a better chance
    // to fit.
    font.setPixelSize(tag.width() >= 22 ? 10 : 7);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(tag, Qt::AlignCenter, key);
  });
}

QSize RegisterIconSize() {
  // At this ratio the tag is 25 units wide, enough for the larger font in RegisterIcon.
  return {26, 16};
}

QIcon BitStateIcon(int state) {
  return Square([state](QPainter& p) {
    // Any state other than bsOn is drawn as the grey off ring.
    if (state == bsOn) {
      DrawLamp(p, QRectF(2, 2, 12, 12), QColor(40, 190, 60));
    } else {
      p.setPen(QPen(QColor(110, 110, 110), 1.2));
      p.setBrush(QColor(225, 225, 225));
      p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    }
  });
}

QIcon ListIcon(int picture) {
  return Square([picture](QPainter& p) {
    switch (picture) {
      case lpAlarm: {  // red, with an exclamation mark readable without its colour
        DrawLamp(p, QRectF(1.5, 1.5, 13, 13), QColor(214, 36, 28));
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 4.5), QPointF(8, 8.8));
        // With a round cap, a point becomes a dot as wide as the pen, 2.2 units.
        p.drawPoint(QPointF(8, 11.6));
        break;
      }
      case lpProcess: {  // green, with a running arrow
        DrawLamp(p, QRectF(1.5, 1.5, 13, 13), QColor(34, 168, 60));
        // The lamp's dark outline pen is still set and would edge the arrow.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const QPointF arrow[] = {{6.2, 4.8}, {11.4, 8}, {6.2, 11.2}};
        p.drawPolygon(arrow, 3);
        break;
      }
      default:  // inactive: a dim, empty ring
        p.setPen(QPen(QColor(150, 150, 150), 1.2));
        p.setBrush(QColor(236, 236, 236));
        p.drawEllipse(QRectF(3, 3, 10, 10));
        break;
    }
  });
}

QIcon SetValueIcon(int index) {
  return Square([index](QPainter& p) {
    const QColor ink(40, 70, 120);
    switch (index) {
      case kHUM: {  // a drop
        QPainterPath drop(QPointF(8, 1.5));
        drop.cubicTo(QPointF(10, 5.5), QPointF(13, 8), QPointF(13, 10.5));
        // A negative sweep runs clockwise: from (13, 10.5), where the curve ended, through the
        // bottom at (8, 15.5) to (3, 10.5), where the next curve starts.
        drop.arcTo(QRectF(3, 5.5, 10, 10), 0, -180);
        drop.cubicTo(QPointF(3, 8), QPointF(6, 5.5), QPointF(8, 1.5));
        p.setPen(QPen(QColor(20, 90, 170), 1));
        p.setBrush(QColor(70, 150, 230));
        p.drawPath(drop);
        break;
      }
      case kGEAR: {  // a fan of three blades
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(110, 150, 200));
        for (int blade = 0; blade < 3; ++blade) {
          // Saved and restored for each blade, so that the turns of 0, 120 and 240 degrees do not
          // add up.
          p.save();
          p.translate(8, 8);
          p.rotate(120.0 * blade);
          QPainterPath shape(QPointF(0, 0));
          shape.cubicTo(QPointF(-4.5, -2.5), QPointF(-3.5, -7.5), QPointF(0, -7));
          shape.cubicTo(QPointF(2, -5), QPointF(1.5, -2), QPointF(0, 0));
          p.drawPath(shape);
          p.restore();
        }
        // The hub is drawn last to cover the point where the blades meet.
        p.setBrush(ink);
        p.drawEllipse(QPointF(8, 8), 1.6, 1.6);
        break;
      }
      case kMODE: {  // a dial with its pointer
        p.setPen(QPen(ink, 1.2));
        p.setBrush(QColor(232, 236, 244));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        for (int tick = 0; tick < 3; ++tick) {
          // Gives 210, 90 and -30 degrees, counted anticlockwise; the sine is subtracted because y
          // grows downwards. The middle tick runs from (8, 3.5) to (8, 2).
          const double angle = (210 - 120 * tick) * M_PI / 180;
          p.drawLine(QPointF(8 + 4.5 * std::cos(angle), 8 - 4.5 * std::sin(angle)),
                     QPointF(8 + 6 * std::cos(angle), 8 - 6 * std::sin(angle)));
        }
        p.setPen(QPen(QColor(200, 60, 30), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(11, 5));
        break;
      }
      default: {  // a thermometer
        p.setPen(QPen(QColor(120, 40, 30), 1));
        p.setBrush(QColor(250, 250, 250));
        p.drawRoundedRect(QRectF(6, 1, 4, 10), 2, 2);
        p.setBrush(QColor(214, 50, 36));
        p.drawEllipse(QRectF(4.5, 9.5, 7, 6));
        // An outline would separate the column from the bulb; the column reaches down to 11, into
        // the bulb that starts at 9.5, so the two join.
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(7.2, 5, 1.6, 6));
        break;
      }
    }
  });
}

QIcon StepIcon(bool up) {
  return Square([up](QPainter& p) {
    p.setPen(QPen(QColor(30, 50, 90), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 8), QPointF(12.5, 8));
    // The upright stroke, as long as the level one, turns the minus into a plus.
    if (up) p.drawLine(QPointF(8, 3.5), QPointF(8, 12.5));
  });
}

}  // namespace scopera
