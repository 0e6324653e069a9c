#pragma once

#include <QList>
#include <QPixmap>

namespace scopera {

// The 16 x 16 pictures of the station, drawn at start rather than shipped: other windows use
// them by index, as the lists' fixed order says.
class TImageLists {
 public:
  TImageLists();

  // Extends IO with the register pictures: white, the letter and number in green (Q1 ... X10).
  // Image 10 + 10·k + (n - 1) shows letter k of "QDPYEBX" with number n. IOMon is padded to 10.
  void BuildIoIcons();

  QList<QPixmap> Menu;
  QList<QPixmap> Square;     // device tree nodes
  QList<QPixmap> Regulator;  // process and alarm lists
  QList<QPixmap> IO;
  QList<QPixmap> IOState;
  QList<QPixmap> IOMon;
  QList<QPixmap> Forms;  // "Widok": settings, chart, table ...
  QList<QPixmap> Ports;
  QList<QPixmap> Tray;  // 0 connected, 1 off-line, 2 starting, 3 alarm, 4-5 spare

  static constexpr int kSize = 16;
  static QPixmap Blank(const QColor& fill);
};

}  // namespace scopera
