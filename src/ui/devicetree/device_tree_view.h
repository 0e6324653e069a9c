#pragma once

#include <QList>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QTreeWidget>

namespace scopera {

class TTreeNode;

// The tree of "Urządzenia" (TVDevices): node pictures, the selection rules of the mouse, and
// arranging nodes by drag and drop. A drop lands on a group or on empty space, never on a
// device: the moved nodes become the last children of the group, or the last top-level nodes.
class TDeviceTreeView : public QTreeWidget {
  Q_OBJECT

 public:
  // What a drag carries: nothing but the fact that it is ours; the nodes are the selection.
  static constexpr const char* kNodesMimeType = "application/x-scopera-tree-nodes";

  TDeviceTreeView(const QList<QPixmap>& pictures, QWidget* parent = nullptr);

  // Sets a node's picture (and its selected picture: the icon is the same); -1 leaves the place
  // blank, so that texts stay aligned.
  void SetPicture(QTreeWidgetItem* item, int index);
  static int Picture(const QTreeWidgetItem* item);

  // Expands the node's parents and scrolls it into view.
  void MakeVisible(QTreeWidgetItem* item);

  // The node the operator works on: the current one when it is selected, else the last
  // selected.
  QTreeWidgetItem* FocusedNode() const;

  // Items deleted while a list of them is walked must be noticed: operations that may delete
  // (or pump events) hold persistent indexes.
  QPersistentModelIndex Persistent(QTreeWidgetItem* item) const;
  QTreeWidgetItem* ItemAt(const QPersistentModelIndex& index) const;

  // The drag: startDrag remembers the node under the mouse at the press and forgets it when the
  // drag ends.
  void BeginDrag(QTreeWidgetItem* node);
  void EndDrag();
  // Whether the nodes being dragged may land on `target` (nullptr: empty space).
  bool AcceptsDrop(QTreeWidgetItem* target) const;
  void DropOn(QTreeWidgetItem* target);

 signals:
  void NodesMoved();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

 private:
  QList<QTreeWidgetItem*> DraggedNodes() const;
  void SetDropTarget(QTreeWidgetItem* target);

  const QList<QPixmap>& pictures_;
  QPersistentModelIndex pressed_;
  QPersistentModelIndex dragNode_;
  QPersistentModelIndex dropTarget_;
};

}  // namespace scopera
