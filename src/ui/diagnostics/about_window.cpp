/*
 * Builds a fixed-size modal dialog from a painted picture, headed texts and an OK button. The
 * constructor does all the assembly, with DrawPicture painting for the dialog's pixel ratio and
 * Heading making the bold labels. Widgets get the dialog as parent, so Qt frees them with it.
 */
#include "about_window.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace scopera {

namespace {

constexpr int kPictureSize = 96;

// A fan in a duct, the station's air-handling units in one glance.
QPixmap DrawPicture(qreal ratio) {
  // Sized in device pixels but painted in logical ones: at ratio 2 the pixmap is 192 by 192, while
  // the drawing below keeps to 96 by 96 coordinates.
  QPixmap pixmap(QSize(kPictureSize, kPictureSize) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap's contents are undefined; without the fill the area outside the rounded corners
  // could show garbage.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset leaves room for the outline: half of its width of 2 falls outside the box, reaching
  // from 1 to 95.
  const QRectF box(2, 2, kPictureSize - 4, kPictureSize - 4);
  QLinearGradient sky(box.topLeft(), box.bottomRight());
  sky.setColorAt(0, QColor(0x3A, 0x7B, 0xC8));
  sky.setColorAt(1, QColor(0x1B, 0x3F, 0x73));
  p.setPen(QPen(QColor(0x12, 0x2C, 0x52), 2));
  p.setBrush(sky);
  p.drawRoundedRect(box, 14, 14);

  const QPointF centre = box.center();
  p.setPen(QPen(QColor(255, 255, 255, 200), 3));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, 36, 36);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xE8, 0xF1, 0xFB));
  for (int blade = 0; blade < 4; ++blade) {
    // Saving and restoring keeps the rotations from adding up; the blades stand at 20, 110, 200
    // and 290 degrees.
    p.save();
    p.translate(centre);
    p.rotate(blade * 90.0 + 20.0);
    QPainterPath path;
    path.moveTo(0, 0);
    path.cubicTo(8, -6, 26, -14, 30, -2);
    path.cubicTo(24, 6, 10, 8, 0, 0);
    p.drawPath(path);
    p.restore();
  }
  // The hub is painted last, to cover the point where the blades meet.
  p.setBrush(QColor(0x12, 0x2C, 0x52));
  p.drawEllipse(centre, 6, 6);
  return pixmap;
}

QLabel* Heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace

TFAbout::TFAbout(QWidget* parent) : QDialog(parent), Image1(new QLabel(this)) {
  setObjectName("TFAbout");
  setWindowTitle("Informacje o programie");
  setModal(true);
  Image1->setObjectName("Image1");
  Image1->setPixmap(DrawPicture(devicePixelRatioF()));
  Image1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(Heading("Producent:", this));
  auto* maker = new QLabel("KVR Scopera 3.1\nNexoda", this);
  maker->setContentsMargins(12, 0, 0, 0);
  texts->addWidget(maker);
  texts->addSpacing(10);
  texts->addWidget(Heading("Wymagania peryferyjne:", this));
  auto* needs = new QLabel(
      QString::fromUtf8("- Regulatory KVR\n- Konwerter RS232/RS485 o szybkości min 9600 bodów"),
      this);
  needs->setContentsMargins(12, 0, 0, 0);
  texts->addWidget(needs);
  texts->addStretch();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(14, 14, 14, 10);
  grid->setHorizontalSpacing(16);
  grid->addWidget(Image1, 0, 0);
  // texts was made without a parent; the grid takes ownership here.
  grid->addLayout(texts, 0, 1);
  grid->addWidget(buttons, 1, 0, 1, 2);
  grid->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace scopera
