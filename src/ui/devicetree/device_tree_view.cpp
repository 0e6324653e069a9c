#include "device_tree_view.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <utility>
#include <vector>

#include "tree_node.h"

namespace scopera {

namespace {

constexpr int kPictureSize = 16;

bool WithShiftOrCtrl(Qt::KeyboardModifiers modifiers) {
  return modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
}

// The picture beside the cursor while dragging: one sheet for one node, a pile for several.
QPixmap DragPicture(int sheets) {
  QPixmap pixmap(22, 22);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = sheets - 1; i >= 0; --i) {
    const QRectF sheet(1.5 + 3 * i, 1.5 + 3 * i, 12, 15);
    p.setPen(QPen(QColor(60, 60, 70), 1));
    p.setBrush(QColor(250, 250, 245));
    p.drawRect(sheet);
    p.setPen(QPen(QColor(150, 150, 160), 1));
    for (int line = 0; line < 3; ++line)
      p.drawLine(QPointF(sheet.left() + 3, sheet.top() + 4 + 3 * line),
                 QPointF(sheet.right() - 3, sheet.top() + 4 + 3 * line));
  }
  return pixmap;
}

bool IsWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor) {
  for (; item; item = item->parent())
    if (item == ancestor) return true;
  return false;
}

// Taking a node out of the tree forgets which groups in it were open; they are opened again
// where it lands.
void CollectExpanded(QTreeWidgetItem* item, std::vector<QTreeWidgetItem*>& expanded) {
  if (item->isExpanded()) expanded.push_back(item);
  for (int i = 0; i < item->childCount(); ++i) CollectExpanded(item->child(i), expanded);
}

}  // namespace

TDeviceTreeView::TDeviceTreeView(const QList<QPixmap>& pictures, QWidget* parent)
    : QTreeWidget(parent), pictures_(pictures) {
  setObjectName("TVDevices");
  setHeaderHidden(true);
  setColumnCount(1);
  setIconSize(QSize(kPictureSize, kPictureSize));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  // A drop always makes the nodes the last children of the target, so a line between rows
  // would promise a place it does not keep; the target row is highlighted instead.
  setDropIndicatorShown(false);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setUniformRowHeights(true);
}

void TDeviceTreeView::SetPicture(QTreeWidgetItem* item, int index) {
  TTreeNode* node = AsNode(item);
  if (!node) return;
  node->Picture = index;
  if (index >= 0 && index < pictures_.size()) {
    node->setIcon(0, QIcon(pictures_[index]));
  } else {
    QPixmap blank(kPictureSize, kPictureSize);
    blank.fill(Qt::transparent);
    node->setIcon(0, QIcon(blank));
  }
}

int TDeviceTreeView::Picture(const QTreeWidgetItem* item) {
  const TTreeNode* node = AsNode(item);
  return node ? node->Picture : npNone;
}

void TDeviceTreeView::MakeVisible(QTreeWidgetItem* item) {
  if (!item) return;
  for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
    parent->setExpanded(true);
  scrollToItem(item);
}

QTreeWidgetItem* TDeviceTreeView::FocusedNode() const {
  QTreeWidgetItem* current = currentItem();
  if (current && current->isSelected()) return current;
  const QList<QTreeWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? nullptr : selected.last();
}

QPersistentModelIndex TDeviceTreeView::Persistent(QTreeWidgetItem* item) const {
  return QPersistentModelIndex(indexFromItem(item));
}

QTreeWidgetItem* TDeviceTreeView::ItemAt(const QPersistentModelIndex& index) const {
  return index.isValid() ? itemFromIndex(index) : nullptr;
}

void TDeviceTreeView::mousePressEvent(QMouseEvent* event) {
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  pressed_ = item ? Persistent(item) : QPersistentModelIndex();
  if (event->button() != Qt::RightButton) {
    QTreeWidget::mousePressEvent(event);
    return;
  }
  // The menu acts on the node under the mouse, so a right click selects it first; a node that
  // is already part of the selection keeps the selection as it is.
  if (item && !item->isSelected()) {
    setCurrentItem(item);
  } else if (item) {
    selectionModel()->setCurrentIndex(indexFromItem(item), QItemSelectionModel::NoUpdate);
  } else if (!WithShiftOrCtrl(event->modifiers())) {
    // The menu opens on the press here, before any release could clear the selection.
    clearSelection();
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  event->accept();
}

void TDeviceTreeView::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidget::mouseReleaseEvent(event);
  if (!itemAt(event->position().toPoint()) && !WithShiftOrCtrl(event->modifiers())) {
    clearSelection();
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
}

void TDeviceTreeView::BeginDrag(QTreeWidgetItem* node) {
  dragNode_ = node ? Persistent(node) : QPersistentModelIndex();
}

void TDeviceTreeView::EndDrag() {
  dragNode_ = QPersistentModelIndex();
  SetDropTarget(nullptr);
}

QList<QTreeWidgetItem*> TDeviceTreeView::DraggedNodes() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  if (selected.size() > 1) return selected;
  if (QTreeWidgetItem* remembered = ItemAt(dragNode_)) return {remembered};
  return selected;
}

bool TDeviceTreeView::AcceptsDrop(QTreeWidgetItem* target) const {
  if (DeviceOf(target)) return false;
  const QList<QTreeWidgetItem*> nodes = DraggedNodes();
  if (nodes.isEmpty()) return false;
  // A group cannot go into itself or into a group of its own.
  for (QTreeWidgetItem* node : nodes)
    if (IsWithin(target, node)) return false;
  return true;
}

void TDeviceTreeView::DropOn(QTreeWidgetItem* target) {
  if (!AcceptsDrop(target)) return;
  const QList<QTreeWidgetItem*> nodes = DraggedNodes();
  for (QTreeWidgetItem* node : nodes) {
    std::vector<QTreeWidgetItem*> expanded;
    CollectExpanded(node, expanded);
    if (QTreeWidgetItem* parent = node->parent())
      parent->takeChild(parent->indexOfChild(node));
    else
      takeTopLevelItem(indexOfTopLevelItem(node));
    if (target)
      target->addChild(node);
    else
      addTopLevelItem(node);
    for (QTreeWidgetItem* group : expanded) group->setExpanded(true);
  }
  if (nodes.size() == 1) {
    MakeVisible(nodes.first());
  } else if (target) {
    target->setExpanded(true);
  }
  emit NodesMoved();
}

void TDeviceTreeView::startDrag(Qt::DropActions) {
  const int selected = selectedItems().size();
  if (selected == 0) return;
  BeginDrag(ItemAt(pressed_));
  auto* mime = new QMimeData;
  mime->setData(kNodesMimeType, QByteArray());
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->setPixmap(DragPicture(selected == 1 ? 1 : 3));
  drag->setHotSpot(QPoint(-12, -12));
  // The drop moves the nodes itself; what exec reports changes nothing more.
  drag->exec(Qt::MoveAction, Qt::MoveAction);
  EndDrag();
}

void TDeviceTreeView::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData()->hasFormat(kNodesMimeType)) {
    event->ignore();
    return;
  }
  setState(DraggingState);
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

void TDeviceTreeView::dragMoveEvent(QDragMoveEvent* event) {
  // The base class scrolls near the edges; whether the drop is welcome is decided here.
  QTreeWidget::dragMoveEvent(event);
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  if (event->mimeData()->hasFormat(kNodesMimeType) && AcceptsDrop(target)) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
    SetDropTarget(target);
  } else {
    event->ignore();
    SetDropTarget(nullptr);
  }
}

void TDeviceTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
  SetDropTarget(nullptr);
  QTreeWidget::dragLeaveEvent(event);
}

void TDeviceTreeView::dropEvent(QDropEvent* event) {
  SetDropTarget(nullptr);
  stopAutoScroll();
  setState(NoState);
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  if (!event->mimeData()->hasFormat(kNodesMimeType) || !AcceptsDrop(target)) {
    event->ignore();
    return;
  }
  // Not the base class's drop: it would insert between rows and remove the originals itself.
  DropOn(target);
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

void TDeviceTreeView::SetDropTarget(QTreeWidgetItem* target) {
  const QPersistentModelIndex index = target ? Persistent(target) : QPersistentModelIndex();
  if (index == dropTarget_) return;
  dropTarget_ = index;
  viewport()->update();
}

void TDeviceTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  if (dropTarget_.isValid() && index == QModelIndex(dropTarget_)) {
    QColor mark = palette().color(QPalette::Highlight);
    mark.setAlpha(70);
    painter->fillRect(option.rect, mark);
  }
  QTreeWidget::drawRow(painter, option, index);
}

}  // namespace scopera
