#pragma once

#include <QMenu>

#include "charts/chart_series.h"

class QAction;

namespace scopera {

// "Kolor": sixteen colours, four shades each of green, yellow, red and blue (active components
// 255, 205, 155, 105), then "Pozostałe" for any other colour. Each item carries its colour as
// 0x00BBGGRR in its data; "Pozostałe" carries 0.
class TColourMenu : public QMenu {
  Q_OBJECT

 public:
  explicit TColourMenu(QWidget* parent = nullptr);

  static constexpr int kColours = 16;
  QAction* Item(int index) const { return items_[index]; }
  QAction* Others() const { return others_; }
  static TColorRef Tag(const QAction* item);

  // Ticks the item of this colour, or "Pozostałe" when no item has it.
  void CheckColour(TColorRef color);

 signals:
  // An item was chosen: its colour, or 0 for "Pozostałe".
  void Chosen(TColorRef tag);

 private:
  QAction* items_[kColours];
  QAction* others_;
};

}  // namespace scopera
