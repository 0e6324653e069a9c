// Alarms reach the people on duty: the notifications start with the station, hear every device
// report, the link and the start and stop, and are set up in "Powiadomienia...".

#include <QAction>

#include "devices/device.h"
#include "devicetree/device_list.h"
#include "devicetree/device_tree_view.h"
#include "devicetree/tree_node.h"
#include "integrity/journal.h"
#include "link/controller.h"
#include "link/port_map.h"
#include "link/serial_port.h"
#include "notify/notifications.h"
#include "notify/notify_dialog.h"
#include "platform/ini_file.h"
#include "platform/operator_prompts.h"
#include "shell/main_window.h"
#include "station/station.h"

namespace scopera {

namespace {
// "Hala/Piętro 1": the groups above a node, from the top of the tree.
QString GroupPath(const QTreeWidgetItem* node) {
  QStringList names;
  for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent())
    names.prepend(p->text(0));
  return names.join('/');
}

void CollectGroups(const QTreeWidgetItem* item, QStringList& groups) {
  const TTreeNode* node = AsNode(item);
  if (node && node->IsDevice()) return;
  if (node)
    groups << (GroupPath(item).isEmpty() ? QString() : GroupPath(item) + "/") + item->text(0);
  for (int i = 0; i < item->childCount(); ++i) CollectGroups(item->child(i), groups);
}
}  // namespace

// One of the station's listeners, on the controller the station has just made.
void TFMain::StartNotifications() {
  notifications_ = std::make_unique<TNotifications>(*Controller());
  notifications_->TreeName = [this](const TKVRDevice& device) { return station_->NameOf(device); };
  notifications_->GroupOf = [this](const TKVRDevice& device) {
    return GroupPath(deviceList_ ? deviceList_->NodeOf(&device) : nullptr);
  };
  notifications_->Log = [this](const QString& text) {
    if (Controller()) Controller()->LogError(text);
  };
  notifications_->Apply(LoadNotifySettings(*mainCfg_));
  station_->AddListener(notifications_.get());
}

QStringList TFMain::TreeGroups() const {
  QStringList groups;
  if (!deviceList_) return groups;
  QTreeWidget* tree = deviceList_->Tree();
  for (int i = 0; i < tree->topLevelItemCount(); ++i) CollectGroups(tree->topLevelItem(i), groups);
  return groups;
}

TNotifyDlg& TFMain::NotifyDialog() {
  if (!notifyDialog_) notifyDialog_ = std::make_unique<TNotifyDlg>(this);
  return *notifyDialog_;
}

// "Powiadomienia...": what the operator changed goes to Main.cfg, the secrets to the credential
// store, a line of what changed (never a secret) to the journal.
void TFMain::NotifySettings() {
  if (!session_ || session_->CurrentRights() < 2 || !notifications_) return;
  TNotifyDlg& dialog = NotifyDialog();
  dialog.BusDevice = Controller() && Controller()->PortKind != pkGateway
                         ? ResolvePortPath(Controller()->Comm().Port())
                         : QString();
  const TNotifySettings before = notifications_->Settings();
  dialog.SetSettings(before, TreeGroups());
  if (dialog.exec() != QDialog::Accepted) return;
  const TNotifySettings after = dialog.Settings();
  if (!SaveNotifySettings(*mainCfg_, after))
    prompts_->ShowError(QString::fromUtf8("Nie udało się zapisać ustawień powiadomień."));
  const QString changes = DescribeChanges(before, after);
  if (!changes.isEmpty()) Journal()->Write(TJournalAction::NotifySettings, QString(), changes);
  if (after != before) notifications_->Apply(after);
}

}  // namespace scopera
