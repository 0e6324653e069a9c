/*
 * Shows one side of a device's registers as a two-level tree and keeps an index from register slot
 * to node. Build creates the nodes through AddRoot and records the counts it used; BuiltFor
 * compares a device's counts with those, which tells whether the nodes still fit. Slot and state
 * are stored as item data, so SetState only changes a number and TStateDelegate draws the matching
 * lamp at the next paint. Build deletes the old nodes, so pointers obtained from NodeOf must not
 * be kept across it.
 */
#include "register_tree.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "devices/device.h"
#include "settings/settings_pictures.h"

namespace scopera {

namespace {

// Paints a digital node's state picture in front of the rest of the row.
class TStateDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // Missing data reads as 0, so group roots and registers that are not digital take the plain
    // path.
    const int state = index.data(TRegisterTree::kStateRole).toInt();
    if (state == 0) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const int side = option.decorationSize.height();  // the lamp is square
    // Centred in the row's height: a lamp of 16 in a row of 22 starts 3 pixels down.
    const QRect place(option.rect.left(), option.rect.top() + (option.rect.height() - side) / 2,
                      side, side);
    BitStateIcon(state).paint(painter, place);
    QStyleOptionViewItem rest = option;
    // The base class draws icon and text in what is left, here 18 pixels further right for a lamp
    // of 16.
    rest.rect.setLeft(option.rect.left() + side + 2);
    QStyledItemDelegate::paint(painter, rest, index);
  }

  // Adds the same side + 2 that paint() takes away; without it the caption would be short of room
  // by the lamp's width.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.data(TRegisterTree::kStateRole).toInt() != 0)
      size.rwidth() += option.decorationSize.height() + 2;
    return size;
  }
};

}  // namespace

TRegisterTree::TRegisterTree(TKVRDevice& device, TSide side, QWidget* parent)
    : QTreeWidget(parent), device_(device), side_(side) {
  setObjectName(side == Inputs ? "TVInRegs" : "TVOutRegs");
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  // Qt then measures one row for all, which holds because the delegate widens rows but does not
  // make them higher.
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setExpandsOnDoubleClick(false);  // a double click renames
  setItemDelegate(new TStateDelegate(this));
  // Reaches the delegate as decorationSize, from which the lamp takes its side.
  setIconSize(RegisterIconSize());
  Build();
}

// Order of the counts: E, Q, D, P, Y, B, X.
std::array<int, 7> TRegisterTree::Counts(const TKVRDevice& d) const {
  return {d.InE, d.OutQ, d.OutD, d.OutP, d.OutY, d.InB, d.InX};
}

bool TRegisterTree::BuiltFor(const TKVRDevice& device) const {
  // All seven counts are compared, so a change on the device's other side also makes this false.
  return Counts(device) == builtCounts_;
}

void TRegisterTree::Build() {
  clear();
  // clear() has deleted the items, so the old pointers must go before anything looks up a slot.
  nodes_.fill(nullptr);
  builtCounts_ = Counts(device_);
  const TKVRDevice& d = device_;
  if (side_ == Outputs) {
    // Added even with no Q registers, because the D registers below go under this root.
    AddRoot("Cyfrowe", rgDigital, TRegKind::Q, kSlotQD, d.OutQ);
    // D registers follow the Q ones in the slots: with 5 Q outputs the first D is at kSlotQD + 5.
    AddRoot(QString(), rgDigital, TRegKind::D, kSlotQD + d.OutQ, d.OutD);
    if (d.OutP > 0) AddRoot("Modulowane", rgModulated, TRegKind::P, kSlotP, d.OutP);
    if (d.OutY > 0) AddRoot("Analogowe", rgAnalog, TRegKind::Y, kSlotY, d.OutY);
  } else {
    AddRoot("Cyfrowe", rgDigital, TRegKind::E, kSlotE, d.InE);
    if (d.InB > 0) AddRoot("Rezystancyjne", rgResistive, TRegKind::B, kSlotB, d.InB);
    if (d.InX > 0) AddRoot("Analogowe", rgAnalog, TRegKind::X, kSlotX, d.InX);
  }
  expandAll();
}

// An empty caption adds the registers to the last root (the digital root holds two kinds).
void TRegisterTree::AddRoot(const QString& caption, int picture, TRegKind kind, int firstSlot,
                            int count) {
  // Null while the tree is empty, so the first call for a tree needs a caption.
  QTreeWidgetItem* root = topLevelItem(topLevelItemCount() - 1);
  if (!caption.isEmpty()) {
    root = new QTreeWidgetItem(this, {caption});
    root->setIcon(0, RegisterGroupIcon(picture));
    root->setData(0, kSlotRole, -1);
  }
  const bool digital = kind == TRegKind::E || kind == TRegKind::Q || kind == TRegKind::D;
  for (int i = 0; i < count; ++i) {
    const int slot = firstSlot + i;
    // Slots only rise in this loop, so the first one past the table ends it.
    if (slot < 0 || slot >= int(nodes_.size())) break;
    const TRegBase* reg = device_.Regs[slot].get();
    // A slot without a register object still gets a node, with an empty caption, so counts and
    // nodes stay in step.
    auto* node = new QTreeWidgetItem(root, {reg ? reg->LongCaption() : QString()});
    // Numbered from 1 within the kind: the first D starts again at 1 although it follows the Q
    // nodes.
    node->setIcon(0, RegisterIcon(kind, i + 1));
    node->setData(0, kSlotRole, slot);
    // Off is a non-zero state, so a digital node has a lamp from the start.
    if (digital) SetState(node, bsOff);
    nodes_[slot] = node;
  }
}

QTreeWidgetItem* TRegisterTree::NodeOf(int slot) const {
  // Null means either a slot outside the table or one with no node on this side.
  if (slot < 0 || slot >= int(nodes_.size())) return nullptr;
  return nodes_[slot];
}

int TRegisterTree::SlotOf(const QTreeWidgetItem* item) {
  if (!item) return -1;
  const QVariant slot = item->data(0, kSlotRole);
  // An absent value would convert to 0, which could pass for a slot, hence the isValid test.
  return slot.isValid() ? slot.toInt() : -1;
}

int TRegisterTree::State(const QTreeWidgetItem* item) {
  return item ? item->data(0, kStateRole).toInt() : 0;
}

void TRegisterTree::SetState(QTreeWidgetItem* item, int state) {
  // Unlike State(), this needs a non-null item.
  item->setData(0, kStateRole, state);
}

// Only slots with a node here count, so a kind of the other side gives an empty list.
std::vector<int> TRegisterTree::Slots(TRegKind kind) const {
  std::vector<int> found;
  TRegPlace place{};
  for (int slot = 0; slot < int(nodes_.size()); ++slot)
    if (nodes_[slot] && RegisterPlace(device_, slot, &place) && place.Kind == kind)
      found.push_back(slot);
  return found;
}

}  // namespace scopera
