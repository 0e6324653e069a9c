#include "arrangement.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace scopera {

void ArrangeDefault(QMdiArea* area, QMdiSubWindow* tree) {
  const int cw = area->viewport()->width();
  const int ch = area->viewport()->height();
  const QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::CreationOrder);
  const int n = int(windows.size());
  int treeWidth = 0;
  if (tree) {
    tree->showNormal();
    tree->setGeometry(0, 0, 176, ch - 30);
    treeWidth = tree->width();
  }
  int x = treeWidth + 1;
  int y = 0;
  if (n < 2) return;
  const bool twoRows = n >= 5;
  const int height = twoRows ? (ch - 30) / 2 - 2 : ch - 30;
  const int width = twoRows ? (cw - treeWidth) / 2 - 5 : (cw - treeWidth) / (n - 1) - 5;
  for (QMdiSubWindow* window : windows) {
    if (window == tree) continue;
    window->showNormal();
    window->resize(width, height);
    const int top = y;
    if (twoRows) y = y > 0 ? 0 : window->height() + 1;
    window->move(x, top);
    if (y == 0) x += window->width() + 2;
  }
}

void TileWindows(QMdiArea* area, Qt::Orientation strips) {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* window : area->subWindowList(QMdiArea::StackingOrder))
    if (window->isVisible() && !window->isMinimized()) windows.append(window);
  if (windows.isEmpty()) return;
  const QSize space = area->viewport()->size();
  const int n = int(windows.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* window = windows[i];
    window->showNormal();
    if (strips == Qt::Horizontal) {
      const int top = space.height() * i / n;
      window->setGeometry(0, top, space.width(), space.height() * (i + 1) / n - top);
    } else {
      const int left = space.width() * i / n;
      window->setGeometry(left, 0, space.width() * (i + 1) / n - left, space.height());
    }
  }
}

}  // namespace scopera
