#pragma once

#include <QTreeWidget>
#include <array>

#include "devices/value_text.h"

namespace scopera {

class TKVRDevice;

// "Rejestry Wejściowe" or "Rejestry Wyjściowe": the registers of one side of a device under
// their kind's root, each node standing for a register slot. A digital register shows its state
// picture before its own picture.
class TRegisterTree : public QTreeWidget {
  Q_OBJECT

 public:
  enum TSide { Inputs, Outputs };
  // A digital node's state picture (1 off, 2 on); 0 for the others.
  static constexpr int kStateRole = Qt::UserRole + 1;
  static constexpr int kSlotRole = Qt::UserRole + 2;

  TRegisterTree(TKVRDevice& device, TSide side, QWidget* parent = nullptr);

  // Builds the nodes from the device's counts and catalogue: every root expanded, every node
  // captioned with its register's long caption.
  void Build();
  // The counts the nodes were built from still hold.
  bool BuiltFor(const TKVRDevice& device) const;

  QTreeWidgetItem* NodeOf(int slot) const;
  static int SlotOf(const QTreeWidgetItem* item);  // -1 for a root
  static int State(const QTreeWidgetItem* item);
  static void SetState(QTreeWidgetItem* item, int state);
  // The slots of the registers of a kind, in order.
  std::vector<int> Slots(TRegKind kind) const;

 private:
  void AddRoot(const QString& caption, int picture, TRegKind kind, int firstSlot, int count);
  std::array<int, 7> Counts(const TKVRDevice& device) const;

  TKVRDevice& device_;
  TSide side_;
  std::array<QTreeWidgetItem*, 96> nodes_{};
  std::array<int, 7> builtCounts_{};
};

}  // namespace scopera
