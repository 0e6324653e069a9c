#pragma once

#include <Qt>

class QMdiArea;
class QMdiSubWindow;

namespace scopera {

// "Rozmieść domyślnie": the device tree along the left edge, wide enough for its longest node,
// the other windows in one row beside it, or in columns of two from the fifth window on.
void ArrangeDefault(QMdiArea* area, QMdiSubWindow* tree);

// "Rozłóż poziomo" (Qt::Horizontal): the windows in strips as wide as the area, one above
// another; "Rozłóż pionowo" (Qt::Vertical): strips as high as the area, side by side.
// Minimised windows stay where they are.
void TileWindows(QMdiArea* area, Qt::Orientation strips);

}  // namespace scopera
