/*
 * Ties tree items to device records and works out what the tree shows of them: pictures, hints,
 * group state. Bind makes a node and its views point at each other; the node's destructor clears
 * the views' pointer, so views that outlive their node find Node null and do nothing to it. Code
 * that starts from a plain tree item reaches the device through DeviceOf, which checks the kind
 * before casting. GroupPicture takes the state that CombinedState gathers from a subtree.
 */
#include "tree_node.h"

#include <QMdiSubWindow>
#include <QTreeWidget>

#include "devices/device.h"

namespace scopera {

TTreeNode::TTreeNode(const QString& text) : QTreeWidgetItem(kType) {
  setText(0, text);
  // Renaming goes through "Zmień nazwę" only; the node text of a device is its name.
  setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled);
}

TTreeNode::~TTreeNode() {
  // Only the views' side is cut. Views stays set, so Device() still answers for handlers that run
  // during the removal below.
  if (Views) Views->Node = nullptr;
  // Leave the tree while still a whole node: the view reports the removal to handlers that look
  // at the kind of the node, which the base destructor would already have taken away.
  if (QTreeWidgetItem* up = parent())
    up->removeChild(this);
  else if (QTreeWidget* tree = treeWidget())
    tree->takeTopLevelItem(tree->indexOfTopLevelItem(this));
}

TKVRDevice* TTreeNode::Device() const {
  return Views ? &Views->Device : nullptr;
}

void TTreeNode::Bind(TNodeViews* views) {
  Views = views;
  views->Node = this;
  // Replaces the constructor's group flags: without ItemIsDropEnabled, and with
  // ItemNeverHasChildren, a device stays a leaf.
  setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren);
  // The device may have opened its file, and begun checking it, before it had a node.
  views->ShowFileCheck(views->Device.FileState == fsChecking);
}

QVariant TTreeNode::data(int column, int role) const {
  if (role == Qt::ToolTipRole) {
    const QString hint = NodeHint(this);
    // Groups have an empty hint; an invalid variant tells the view there is no tooltip.
    return hint.isEmpty() ? QVariant() : QVariant(hint);
  }
  return QTreeWidgetItem::data(column, role);
}

TTreeNode* AsNode(QTreeWidgetItem* item) {
  // The constructor stamps kType on each node, so this comparison makes the static cast valid.
  return item && item->type() == TTreeNode::kType ? static_cast<TTreeNode*>(item) : nullptr;
}

const TTreeNode* AsNode(const QTreeWidgetItem* item) {
  return item && item->type() == TTreeNode::kType ? static_cast<const TTreeNode*>(item) : nullptr;
}

TKVRDevice* DeviceOf(const QTreeWidgetItem* item) {
  const TTreeNode* node = AsNode(item);
  return node ? node->Device() : nullptr;
}

void TNodeViews::SetNodeText(const QString& text) {
  if (Node) Node->setText(0, text);
}

void TNodeViews::DeleteTreeNode() {
  // Deleting a null Node does nothing, so a repeated call is harmless.
  delete Node;
}  // the node clears Node as it goes

void TNodeViews::SetSettingsCaption(const QString& caption) {
  if (SettingsForm) SettingsForm->setWindowTitle(caption);
}

void TNodeViews::SetChartCaption(const QString& caption) {
  if (MonitorForm) MonitorForm->setWindowTitle(caption);
}

void TNodeViews::UpdateEnabling() {
  // Called by name because the slot holds a plain QWidget. The form must declare UpdateEnabling as
  // a slot or invokable; otherwise Qt only logs a warning.
  if (SettingsForm) QMetaObject::invokeMethod(SettingsForm, "UpdateEnabling", Qt::DirectConnection);
}

void TNodeViews::ShowFileCheck(bool running) {
  if (!Node) return;
  QFont font = Node->font(0);
  font.setItalic(running);
  Node->setFont(0, font);
}

void TNodeViews::CloseWindows() {
  for (QWidget* form : {SettingsForm.data(), MonitorForm.data(), TableForm.data()}) {
    if (!form) continue;
    // A device window lives in its MDI frame; closing the frame closes both.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
      frame->close();
    else
      form->close();
  }
}

int DevicePicture(const TKVRDevice& device) {
  // The order is the precedence: with NewRun set and AlarmWord 4 the result is npNewRun, and the
  // alarm shows once NewRun is clear.
  if (device.NewRun) return npNewRun;
  if (device.Sample.AlarmWord != 0) return npAlarm;
  return device.IsOn() ? npOn : npOff;
}

TGroupState CombinedState(const QTreeWidgetItem* item) {
  TGroupState state;
  if (const TKVRDevice* device = DeviceOf(item)) {
    state.AlarmWord = device->Sample.AlarmWord;
    state.NoAnswer = device->NoAnswer;
    return state;
  }
  if (!item) return state;
  for (int i = 0; i < item->childCount(); ++i) {
    const TGroupState child = CombinedState(item->child(i));
    // Or-ing keeps each bit seen below: children with alarm words 1 and 4 give 5.
    state.AlarmWord |= child.AlarmWord;
    state.NoAnswer = state.NoAnswer || child.NoAnswer;
  }
  return state;
}

int GroupPicture(bool expanded, const TGroupState& state) {
  // Expansion wins over the state, so an alarm or a missing answer changes the picture only while
  // the group is collapsed.
  if (expanded) return npGroupExpanded;
  if (state.AlarmWord != 0) return npGroupAlarm;
  if (state.NoAnswer) return npGroupNoAnswer;
  return npGroup;
}

int CountDevices(const QTreeWidgetItem* item) {
  if (!item) return 0;
  if (DeviceOf(item)) return 1;
  int count = 0;
  for (int i = 0; i < item->childCount(); ++i) count += CountDevices(item->child(i));
  return count;
}

QString NodeHint(const QTreeWidgetItem* item) {
  const TKVRDevice* device = DeviceOf(item);
  if (!device) return QString();
  const QString checking = device->FileState == fsChecking
                               ? QString::fromUtf8("\r\nTrwa sprawdzanie pliku próbek...")
                               : QString();
  if (device->Model <= 0)
    return QString::fromUtf8("Nieznane urządzenie - brak komunikacji") + checking;
  // The arguments follow the labels: InE digital, InB resistive, InX analogue, then OutQ relay,
  // OutD triac, OutP modulated, OutY analogue. The text ends with a line break and the checking
  // line begins with one, which leaves a blank line between them.
  const QString hint = QString::asprintf(
      "Model : %d\r\nAdres : %d\r\n\r\nWejścia\r\n - Cyfrowe : %d\r\n - Rezystancyjne : %d\r\n"
      " - Analogowe : %d\r\nWyjscia\r\n - Przekaźnikowe : %d\r\n - Triakowe : %d\r\n"
      " - Modulowane : %d\r\n - Analogowe : %d\r\n",
      device->Model, device->Address, device->InE, device->InB, device->InX, device->OutQ,
      device->OutD, device->OutP, device->OutY);
  return hint + checking;
}

}  // namespace scopera
