/*
 * Builds a menu of checkable colour swatches with a last item for other colours. Choosing an item
 * sends its tag out through Chosen; CheckColour goes the other way and sets the ticks from a
 * colour. No action group ties the items together, so a click toggles the tick of the clicked item
 * alone, and it takes CheckColour to bring all the ticks into line.
 */
#include "colour_menu.h"

#include <QAction>
#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace scopera {

namespace {

// The colour filled into (2,2)-(14,14) inside a black border.
QPixmap ColourIcon(QColor color) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.fillRect(QRect(2, 2, 12, 12), Qt::black);
  painter.fillRect(QRect(3, 3, 10, 10), color);
  return pixmap;
}

QPixmap OthersIcon() {
  QPixmap pixmap = ColourIcon(Qt::white);
  QPainter painter(&pixmap);
  QFont font("Verdana");
  font.setPixelSize(10);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRect(2, 2, 12, 12), Qt::AlignCenter, "?");
  return pixmap;
}

}  // namespace

TColourMenu::TColourMenu(QWidget* parent) : QMenu("Kolor", parent) {
  const int shades[4] = {255, 205, 155, 105};
  int n = 0;
  for (int base = 0; base < 4; ++base) {
    for (int c : shades) {
      // green, yellow, red, blue
      const int red = base == 1 || base == 2 ? c : 0;
      const int green = base <= 1 ? c : 0;
      const int blue = base == 3 ? c : 0;
      // For base 1 and shade 205, red and green are 205 and blue is 0, which gives the tag
      // 0x0000CDCD.
      const TColorRef tag = ColorRefOf(red, green, blue);
      QAction* item = addAction(QIcon(ColourIcon(QColor(red, green, blue))),
                                QString("(%1,%2,%3)").arg(red).arg(green).arg(blue));
      item->setData(uint(tag));
      item->setCheckable(true);
      connect(item, &QAction::triggered, this, [this, tag] { emit Chosen(tag); });
      items_[n++] = item;
    }
  }
  others_ = addAction(QIcon(OthersIcon()), QString::fromUtf8("Pozostałe"));
  others_->setData(uint(0));
  others_->setCheckable(true);
  connect(others_, &QAction::triggered, this, [this] { emit Chosen(0); });
}

TColorRef TColourMenu::Tag(const QAction* item) {
  return TColorRef(item->data().toUInt());
}

void TColourMenu::CheckColour(TColorRef color) {
  bool found = false;
  for (QAction* item : items_) {
    const bool match = !found && Tag(item) == color;
    // setChecked does not raise triggered, so moving the ticks never emits Chosen.
    item->setChecked(match);
    found = found || match;
  }
  others_->setChecked(!found);
}

}  // namespace scopera
