/*
 * Places an MDI area's child windows by computing their geometry from the size of its viewport.
 * ArrangeDefault fits the tree window first, with a width from TreeWidth, which measures the nodes
 * through WidestNode, and shares the remaining width among the other windows. TileWindows treats
 * its windows alike and cuts the viewport into strips. Nothing is kept between calls, so a later
 * resize of the area needs a new call.
 */
#include "arrangement.h"

#include <QAbstractItemDelegate>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <functional>

namespace scopera {

namespace {
// Lower limit of the tree's width, and the width used when the window holds no tree view.
constexpr int kTreeWidth = 176;

// The widest node text of the tree with its picture and its indent, collapsed groups included:
// what a node needs to be read whole.
int WidestNode(const QTreeView& view) {
  const QAbstractItemModel* model = view.model();
  QAbstractItemDelegate* delegate = view.itemDelegate();
  if (!model || !delegate) return 0;
  QStyleOptionViewItem option;
  option.initFrom(&view);
  option.widget = &view;
  option.font = view.font();
  option.fontMetrics = view.fontMetrics();
  const int small = view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view);
  option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(small, small);
  option.features |= QStyleOptionViewItem::HasDecoration;
  int widest = 0;
  // A std::function because the lambda calls itself for the children of each node.
  const std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent,
                                                                int depth) {
    for (int row = 0; row < model->rowCount(parent); ++row) {
      const QModelIndex index = model->index(row, 0, parent);
      // A decorated root shifts even the top level by one step: with an indentation of 20, a node
      // at depth 2 starts at 60.
      const int indent = view.indentation() * (depth + (view.rootIsDecorated() ? 1 : 0));
      widest = std::max(widest, indent + delegate->sizeHint(option, index).width());
      walk(index, depth + 1);
    }
  };
  walk(QModelIndex(), 0);
  return widest;
}

// As wide as its longest node needs (the frames, margins and scroll bar around the tree's
// viewport added), at least the designed 176 pixels and at most half the area.
int TreeWidth(QMdiSubWindow* tree, int areaWidth) {
  const QTreeView* view = tree->widget() ? tree->widget()->findChild<QTreeView*>() : nullptr;
  if (!view) return kTreeWidth;
  const int around = tree->width() - view->viewport()->width();
  const int needed = WidestNode(*view) + around;
  // The upper limit never drops below the lower one, which std::clamp requires. In an area 1000
  // wide a need of 700 gives 500; in one 300 wide the result is 176.
  return std::clamp(needed, kTreeWidth, std::max(areaWidth / 2, kTreeWidth));
}
}  // namespace

void ArrangeDefault(QMdiArea* area, QMdiSubWindow* tree) {
  const int cw = area->viewport()->width();
  const int ch = area->viewport()->height();
  const QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::CreationOrder);
  const int n = int(windows.size());
  int treeWidth = 0;
  if (tree) {
    tree->showNormal();
    // TreeWidth measures the frame as it stands, so the window is restored first.
    tree->setGeometry(0, 0, TreeWidth(tree, cw), ch - 30);
    treeWidth = tree->width();
  }
  int x = treeWidth + 1;
  int y = 0;
  // A single row divides by n - 1, so one window must not get that far.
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
    // y already holds the next window's top: in two rows x advances only after a lower window, in
    // one row after each.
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
      // Each edge is computed from the whole height, so rounding leaves no gap: 100 pixels for
      // three windows give strips of 33, 33 and 34.
      const int top = space.height() * i / n;
      window->setGeometry(0, top, space.width(), space.height() * (i + 1) / n - top);
    } else {
      const int left = space.width() * i / n;
      window->setGeometry(left, 0, space.width() * (i + 1) / n - left, space.height());
    }
  }
}

}  // namespace scopera
