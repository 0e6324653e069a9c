/*
 * Shows the controller's devices in a tree of groups and offers the menu that acts on them. Each
 * bound device points to a TNodeViews owned by views_, which knows its node and its open windows.
 * Changes arrive through UpdateDeviceNode, which redraws the node and then the groups. MenuState
 * works out what is allowed from rights, selection and focus, and ValidateMenu applies it. Steps
 * that may run the event loop can lose nodes, so nodes are kept as persistent indexes and looked
 * up again afterwards.
 */
#include "device_list.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>

#include "device_tree_view.h"
#include "devices/device.h"
#include "devices/device_journal.h"
#include "devices/sample_export.h"
#include "export/period_export_flow.h"
#include "integrity/journal.h"
#include "kit/image_lists.h"
#include "kit/prompts.h"
#include "link/controller.h"
#include "platform/ini_file.h"
#include "platform/operator_prompts.h"
#include "tree_node.h"
#include "users/session_guard.h"

namespace scopera {

namespace {

const char* const kEvents = "Events";
const char* const kAlarmAutoExpand = "AlarmAutoExpand";

QAction* MakeAction(QObject* owner, const char* name, const QString& text) {
  auto* action = new QAction(text, owner);
  action->setObjectName(name);
  return action;
}

void BringToFront(QWidget* form) {
  // In an MDI area the form's frame has to be restored and activated, not the form itself. Without
  // such a frame it is raised as an ordinary window.
  if (auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
    if (frame->isMinimized()) frame->showNormal();
    frame->show();
    if (QMdiArea* area = frame->mdiArea()) area->setActiveSubWindow(frame);
    return;
  }
  form->show();
  form->raise();
  form->activateWindow();
}

// Device nodes in and below `item`, children from first to last, each group entered where it
// stands.
void CollectDeviceNodes(QTreeWidgetItem* item, QList<QTreeWidgetItem*>& nodes) {
  // A device ends the descent: it is collected and nothing below it is searched.
  if (DeviceOf(item)) {
    nodes.append(item);
    return;
  }
  for (int i = 0; i < item->childCount(); ++i) CollectDeviceNodes(item->child(i), nodes);
}

}  // namespace

TFDeviceList::TFDeviceList(TController& controller, TSessionGuard& session,
                           const TImageLists& images, TIniFile& mainCfg, TOperatorPrompts& prompts,
                           QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      controllerAlive_(&controller),
      session_(session),
      images_(images),
      mainCfg_(mainCfg),
      prompts_(prompts),
      tree_(new TDeviceTreeView(images.Square, this)),
      menu_(new QMenu(this)) {
  setObjectName("TFDeviceList");
  setWindowTitle(QString::fromUtf8("Urządzenia"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_);
  resize(176, 400);

  // Held as a replaceable function; Rename does nothing when it is empty.
  AskNewName = [this](const QString& caption, const QString& prompt, QString* text) {
    return AskText(this, caption, prompt, text);
  };

  const auto form = [&images](int index) { return QIcon(images.Forms.value(index)); };
  ActSettingsForm = MakeAction(this, "ActSettingsForm", "Ustawienia..");
  ActSettingsForm->setIcon(form(0));
  ActMonitorForm = MakeAction(this, "ActMonitorForm", "Wizualizacja...");
  ActMonitorForm->setIcon(form(1));
  ActTableForm = MakeAction(this, "ActTableForm", QString::fromUtf8("Tabela próbek..."));
  ActTableForm->setIcon(form(2));
  ActExportSamplesToXlsForm = MakeAction(this, "ActExportSamplesToXlsForm",
                                         QString::fromUtf8("Eksportuj próbki do Excela'a"));
  ActExportRange = MakeAction(this, "ActExportRange", "Eksportuj zakres...");
  ActScheduleForm = MakeAction(this, "ActScheduleForm", "Program...");
  ActScheduleForm->setIcon(form(3));
  ActScheduleForm->setEnabled(false);
  ActMacroSettings = MakeAction(this, "ActMacroSettings", "Ustawienia zbiorowe...");
  ActRename = MakeAction(this, "ActRename", QString::fromUtf8("Zmień nazwę"));
  ActNewGroup = MakeAction(this, "ActNewGroup", "Nowa grupa");
  ActNewGroup->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  ActNewSubgroup = MakeAction(this, "ActNewSubgroup", "Nowa podgrupa");
  ActNewSubgroup->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
  ActDelete = MakeAction(this, "ActDelete", QString::fromUtf8("Usuń"));
  ActExpandAll = MakeAction(this, "ActExpandAll", QString::fromUtf8("Pokaż wszystkie"));
  ActCollapseAll = MakeAction(this, "ActCollapseAll", "Ukryj wszystkie");
  ActAlarmAutoExpand = MakeAction(this, "ActAlarmAutoExpand", "Pokazuj alarmy automatycznie");
  ActAlarmAutoExpand->setCheckable(true);
  ActAlarmAutoExpand->setChecked(mainCfg_.ReadBool(kEvents, kAlarmAutoExpand, true));
  ActSwitchAllOn = MakeAction(this, "ActSwitchAllOn", QString::fromUtf8("Włącz wszystkie"));
  ActSwitchAllOff = MakeAction(this, "ActSwitchAllOff", QString::fromUtf8("Wyłącz wszystkie"));
  ActOnOff = MakeAction(this, "ActOnOff", QString::fromUtf8("Wyłącz"));
  ActResetAllAlarms = MakeAction(this, "ActResetAllAlarms", "Resetuj wszystkie alarmy");
  ActEnter = MakeAction(this, "ActEnter", "Enter");
  // Return is the main key, Enter the one on the numeric keypad.
  ActEnter->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});

  menu_->setObjectName("PMDevices");
  menu_->addAction(ActSettingsForm);
  menu_->setDefaultAction(ActSettingsForm);
  menu_->addAction(ActMonitorForm);
  menu_->addAction(ActTableForm);
  menu_->addAction(ActExportSamplesToXlsForm);
  menu_->addAction(ActExportRange);
  menu_->addAction(ActScheduleForm);
  menu_->addSeparator();
  menu_->addAction(ActMacroSettings);
  menu_->addAction(ActRename);
  addMenu_ = menu_->addMenu("Dodaj");
  addMenu_->addAction(ActNewGroup);
  addMenu_->addAction(ActNewSubgroup);
  menu_->addAction(ActDelete);
  menu_->addSeparator();
  menu_->addAction(ActExpandAll);
  menu_->addAction(ActCollapseAll);
  menu_->addAction(ActAlarmAutoExpand);
  menu_->addSeparator();
  switchAllMenu_ = menu_->addMenu(QString::fromUtf8("Zbiorowe wł./wył."));
  switchAllMenu_->addAction(ActSwitchAllOn);
  switchAllMenu_->addAction(ActSwitchAllOff);
  menu_->addAction(ActOnOff);
  menu_->addAction(ActResetAllAlarms);

  // The shortcuts work while the tree has the focus, without the menu, and only here: the main
  // window has its own.
  for (QAction* action : {ActNewGroup, ActNewSubgroup, ActEnter}) {
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // With this shortcut context an action answers in the widgets it was added to, so being in the
    // menu is not enough.
    addAction(action);
  }

  connect(ActSettingsForm, &QAction::triggered, this, [this] { OpenForm(fkSettings); });
  connect(ActMonitorForm, &QAction::triggered, this, [this] { OpenForm(fkMonitor); });
  connect(ActTableForm, &QAction::triggered, this, [this] { OpenForm(fkTable); });
  connect(ActExportSamplesToXlsForm, &QAction::triggered, this, &TFDeviceList::ExportSamples);
  connect(ActExportRange, &QAction::triggered, this, &TFDeviceList::ExportRange);
  connect(ActMacroSettings, &QAction::triggered, this, [this] {
    if (StillEnabled(ActMacroSettings) && OpenMacroSettings)
      OpenMacroSettings(tree_->selectedItems());
  });
  connect(ActRename, &QAction::triggered, this, &TFDeviceList::Rename);
  connect(ActNewGroup, &QAction::triggered, this, &TFDeviceList::NewGroup);
  connect(ActNewSubgroup, &QAction::triggered, this, &TFDeviceList::NewSubgroup);
  connect(ActDelete, &QAction::triggered, this, &TFDeviceList::DeleteSelected);
  connect(ActExpandAll, &QAction::triggered, this, [this] { ExpandAll(true); });
  connect(ActCollapseAll, &QAction::triggered, this, [this] { ExpandAll(false); });
  // triggered comes from the operator's choice and not from setChecked, so loading the setting in
  // showEvent does not write it back.
  connect(ActAlarmAutoExpand, &QAction::triggered, this,
          [this](bool checked) { mainCfg_.WriteBool(kEvents, kAlarmAutoExpand, checked); });
  connect(ActSwitchAllOn, &QAction::triggered, this, [this] { SwitchAll(true); });
  connect(ActSwitchAllOff, &QAction::triggered, this, [this] { SwitchAll(false); });
  connect(ActOnOff, &QAction::triggered, this, &TFDeviceList::SwitchFocused);
  connect(ActResetAllAlarms, &QAction::triggered, this, &TFDeviceList::ResetAlarms);
  connect(ActEnter, &QAction::triggered, this, &TFDeviceList::Enter);

  connect(menu_, &QMenu::aboutToShow, this, &TFDeviceList::ValidateMenu);
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, &TFDeviceList::ValidateMenu);
  connect(tree_, &QTreeWidget::currentItemChanged, this, &TFDeviceList::ValidateMenu);
  connect(tree_, &QTreeWidget::itemExpanded, this, &TFDeviceList::NodeExpanded);
  connect(tree_, &QTreeWidget::itemCollapsed, this, &TFDeviceList::NodeCollapsed);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, &TFDeviceList::NodeDoubleClicked);
  connect(tree_, &QWidget::customContextMenuRequested, this, &TFDeviceList::ShowMenu);
  // Rights change with a login elsewhere; coming back to the tree shows them.
  tree_->installEventFilter(this);
  connect(tree_, &TDeviceTreeView::NodesMoved, this,
          qOverload<>(&TFDeviceList::RefreshGroupPictures));
  ValidateMenu();
}

TFDeviceList::~TFDeviceList() {
  // The records may outlive the tree (the controller goes later): they must not call back.
  if (controllerAlive_)
    for (const auto& device : controllerAlive_->Devices)
      for (const auto& views : views_)
        if (device->Views == views.get()) device->Views = nullptr;
  // views_ is destroyed before the child widgets and their nodes, so the nodes must let go of it
  // here.
  for (const auto& views : views_)
    if (views->Node) views->Node->Views = nullptr;
}

// ---- nodes and their devices ------------------------------------------------------------

TTreeNode* TFDeviceList::AddNode(QTreeWidgetItem* parent, const QString& text) {
  auto* node = new TTreeNode(text);
  // Without a parent the node becomes a top-level one.
  if (parent)
    parent->addChild(node);
  else
    tree_->addTopLevelItem(node);
  return node;
}

void TFDeviceList::Bind(TTreeNode* node, TKVRDevice* device) {
  ForgetStaleViews();
  auto* views = dynamic_cast<TNodeViews*>(device->Views);
  // On the first binding the views are created: views_ owns them, and the device holds a plain
  // pointer. A later binding reuses them, so windows already open stay known.
  if (!views) {
    views_.push_back(std::make_unique<TNodeViews>(*device));
    views = views_.back().get();
    device->Views = views;
  }
  // A device has one node.
  if (views->Node && views->Node != node) {
    TTreeNode* old = views->Node;
    // The old node is cut off from the views before it is deleted, because they now go on to the
    // new node.
    old->Views = nullptr;
    delete old;
  }
  node->Bind(views);
}

// The views of a device stay until the device is gone; a device that is gone no longer points
// at them.
void TFDeviceList::ForgetStaleViews() {
  // Liveness is judged by address: views that no device in the controller points to are dropped,
  // after their node has let go of them.
  std::vector<const TDeviceViews*> live;
  for (const auto& device : controller_.Devices) live.push_back(device->Views);
  views_.erase(std::remove_if(views_.begin(), views_.end(),
                              [&live](const std::unique_ptr<TNodeViews>& views) {
                                if (std::find(live.begin(), live.end(), views.get()) != live.end())
                                  return false;
                                if (views->Node) views->Node->Views = nullptr;
                                return true;
                              }),
               views_.end());
}

TTreeNode* TFDeviceList::NodeOf(const TKVRDevice* device) const {
  if (!device) return nullptr;
  auto* views = dynamic_cast<TNodeViews*>(device->Views);
  // Null also when the device has no views of this kind or is not bound to a node.
  return views ? views->Node : nullptr;
}

TKVRDevice* TFDeviceList::FocusedDevice() const {
  return DeviceOf(tree_->FocusedNode());
}

// ---- pictures ---------------------------------------------------------------------------

void TFDeviceList::UpdateDeviceNode(TKVRDevice* device, TChangeFlags flags) {
  if (!device || flags == 0) return;
  if (flags & dcNewDevice) {
    // A repeated report of a known device adds no second node. A new one goes to the top level,
    // outside the groups, and is scrolled into view.
    if (!NodeOf(device)) {
      TTreeNode* node = AddNode(nullptr, device->Name);
      tree_->SetPicture(node, npNone);
      Bind(node, device);
      tree_->MakeVisible(node);
    }
  }
  TTreeNode* node = NodeOf(device);
  // Only the caption follows the new name; the node stays where the operator has put it.
  if ((flags & dcIdentChanged) && node) node->setText(0, device->Name);
  // An identification that created or changed the device leaves its picture alone: a new
  // device shows none until its first poll report.
  if (!(flags & (dcNewDevice | dcIdentChanged)) && node) {
    if (flags & dcStatusWord) {
      // The on/off entry follows the last status report, whichever device it came from.
      if (device->InStartStopDelay())
        ActOnOff->setEnabled(false);
      else if (session_.CurrentRights() > 0)
        ActOnOff->setEnabled(true);
      ActOnOff->setText(QString::fromUtf8(device->IsOn() ? "Wyłączony" : "Włączony"));
    }
    const int picture = DevicePicture(*device);
    // Comparing first means the node is revealed when its picture changes, not with each report. A
    // device going from npOn to another picture opens its branch once, and later reports with the
    // same picture leave the tree alone.
    if (picture != node->Picture) {
      tree_->SetPicture(node, picture);
      if (picture != npOn && AlarmAutoExpand()) tree_->MakeVisible(node);
    }
  }
  RefreshGroupPictures();
}

void TFDeviceList::MarkNoAnswer(TKVRDevice* device) {
  TTreeNode* node = NodeOf(device);
  // Draws only the node; the groups above take up the change at their next refresh.
  if (node && node->Picture != npNoAnswer) tree_->SetPicture(node, npNoAnswer);
}

void TFDeviceList::RefreshGroupPictures() {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) RefreshGroupPictures(tree_->topLevelItem(i));
}

// Works from the leaves up: each call returns the combined state of what lies below, and the
// group's picture is chosen from it. Children with alarm words 1 and 4 give their group 5, which
// its own parent merges in turn.
TGroupState TFDeviceList::RefreshGroupPictures(QTreeWidgetItem* item) {
  if (DeviceOf(item)) return CombinedState(item);
  TGroupState state;
  for (int i = 0; i < item->childCount(); ++i) {
    const TGroupState child = RefreshGroupPictures(item->child(i));
    state.AlarmWord |= child.AlarmWord;
    state.NoAnswer = state.NoAnswer || child.NoAnswer;
  }
  // A group without children keeps the picture it has.
  if (item->childCount() > 0) {
    const int picture = GroupPicture(item->isExpanded(), state);
    // Left alone when unchanged, so a refresh redraws only the groups that differ.
    if (picture != TDeviceTreeView::Picture(item)) tree_->SetPicture(item, picture);
  }
  return state;
}

// A group being expanded shows its closed picture opened (7, 8, 9 become 10, 11, 12) until
// the next recompute draws every expanded group as 10.
void TFDeviceList::NodeExpanded(QTreeWidgetItem* item) {
  if (DeviceOf(item)) return;
  const int closed = TDeviceTreeView::Picture(item);
  // A picture outside the three closed ones gives the plain expanded group.
  const bool known = closed >= npGroup && closed <= npGroupNoAnswer;
  tree_->SetPicture(item, known ? closed + 3 : npGroupExpanded);
}

// Qt has no veto on collapsing, so a refused collapse is undone at once.
void TFDeviceList::NodeCollapsed(QTreeWidgetItem* item) {
  if (DeviceOf(item)) return;
  const TGroupState state = CombinedState(item);
  // Only an alarm refuses the collapse; a device that merely gives no answer does not.
  if (AlarmAutoExpand() && state.AlarmWord != 0) {
    // Expanding emits itemExpanded, so NodeExpanded sets the picture and nothing more is needed
    // here.
    item->setExpanded(true);
    return;
  }
  if (item->childCount() > 0) tree_->SetPicture(item, GroupPicture(false, state));
}

bool TFDeviceList::AlarmAutoExpand() const {
  return ActAlarmAutoExpand->isChecked();
}

// ---- the menu ---------------------------------------------------------------------------

TMenuState TFDeviceList::MenuState() const {
  TMenuState state;
  const int rights = session_.CurrentRights();
  state.Add = rights >= 2;
  const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
  // Without a selection Add is the only entry decided by rights; the rest keep their defaults.
  if (selected.isEmpty()) return state;

  state.Delete = rights >= 2;
  // A device inside a selected group that is selected itself counts twice, as the group
  // entries will visit it twice.
  for (const QTreeWidgetItem* item : selected) state.DeviceCount += CountDevices(item);
  // The collective entries need at least two devices in the selection and rights of 1 or more.
  const bool several = state.DeviceCount >= 2 && rights >= 1;
  state.MacroSettings = several;
  state.SwitchAll = several;
  const TKVRDevice* device = DeviceOf(tree_->FocusedNode());
  // The selection sets the collective entries, while the focused node alone decides those for a
  // single device.
  if (device && device->Model >= 0) {
    state.Settings = state.Monitor = state.Table = state.Export = true;
    state.OnOffCaption = QString::fromUtf8(device->IsOn() ? "Wyłączony" : "Włączony");
    state.OnOff = !device->InStartStopDelay() && rights >= 1;
    state.ResetAlarms = rights >= 1;
  } else {
    // Reached for a group, and also for a device with a negative model, which is offered the
    // monitor window only. Resetting alarms then follows the rule for several devices.
    state.Monitor = device != nullptr;
    state.NewSubgroup = true;
    state.ResetAlarms = several;
  }
  state.Rename = rights >= 2;
  return state;
}

void TFDeviceList::ValidateMenu() {
  const TMenuState state = MenuState();
  // The device windows and the group settings dialog come with their own code; until it is
  // plugged in, their entries stay disabled whatever the selection.
  ActSettingsForm->setEnabled(state.Settings && CreateSettingsForm);
  ActMonitorForm->setEnabled(state.Monitor && CreateMonitorForm);
  ActTableForm->setEnabled(state.Table && CreateTableForm);
  ActMacroSettings->setEnabled(state.MacroSettings && OpenMacroSettings);
  ActExportSamplesToXlsForm->setEnabled(state.Export);
  ActExportRange->setEnabled(state.Export);
  ActScheduleForm->setEnabled(false);
  switchAllMenu_->menuAction()->setVisible(state.SwitchAll);
  ActSwitchAllOn->setEnabled(state.SwitchAll);
  ActSwitchAllOff->setEnabled(state.SwitchAll);
  // For a group the caption is empty, and the entry keeps its last text.
  if (!state.OnOffCaption.isEmpty()) ActOnOff->setText(state.OnOffCaption);
  ActOnOff->setEnabled(state.OnOff);
  ActResetAllAlarms->setEnabled(state.ResetAlarms);
  ActRename->setEnabled(state.Rename);
  addMenu_->menuAction()->setEnabled(state.Add);
  // Set besides the submenu, because disabling the submenu does not disable its actions, and their
  // shortcuts work without it.
  ActNewGroup->setEnabled(state.Add);
  ActNewSubgroup->setEnabled(state.Add && state.NewSubgroup);
  ActDelete->setEnabled(state.Delete);
}

// A shortcut may fire long after the last validation (a login changes the rights meanwhile).
bool TFDeviceList::StillEnabled(QAction* action) {
  ValidateMenu();
  return action->isEnabled();
}

void TFDeviceList::ShowMenu(const QPoint& pos) {
  menu_->popup(tree_->viewport()->mapToGlobal(pos));
}

// ---- the entries ------------------------------------------------------------------------

void TFDeviceList::OpenForm(TFormKind kind) {
  // Indexed by TFormKind: settings, monitor, table. The arrays in DeviceForm and ShowDeviceForm
  // keep the same order.
  QAction* const actions[] = {ActSettingsForm, ActMonitorForm, ActTableForm};
  if (!StillEnabled(actions[kind])) return;
  if (TKVRDevice* device = FocusedDevice()) ShowDeviceForm(*device, kind);
}

QWidget* TFDeviceList::DeviceForm(const TKVRDevice& device, TFormKind kind) const {
  auto* views = dynamic_cast<TNodeViews*>(device.Views);
  if (!views) return nullptr;
  const QPointer<QWidget>* forms[] = {&views->SettingsForm, &views->MonitorForm,
                                      &views->TableForm};
  // Null when the window was never opened or has been destroyed since, as a QPointer clears
  // itself.
  return *forms[kind];
}

QWidget* TFDeviceList::ShowDeviceForm(TKVRDevice& device, TFormKind kind) {
  auto* views = dynamic_cast<TNodeViews*>(device.Views);
  if (!views) return nullptr;
  QPointer<QWidget>* forms[] = {&views->SettingsForm, &views->MonitorForm, &views->TableForm};
  const TFormFactory* factories[] = {&CreateSettingsForm, &CreateMonitorForm, &CreateTableForm};
  QPointer<QWidget>& form = *forms[kind];
  // A window is made only when none is open and its factory is set; asking again brings the
  // existing one to the front.
  if (!form && *factories[kind]) form = (*factories[kind])(device);
  if (form) BringToFront(form);
  return form;
}

void TFDeviceList::ExportSamples() {
  if (!StillEnabled(ActExportSamplesToXlsForm)) return;
  TKVRDevice* device = FocusedDevice();
  if (!device) return;
  QString error;
  if (ExportCsv(*device, &error))
    prompts_.ShowInformation("Wyeksportowano próbki do pliku!");
  else if (error.isEmpty())
    prompts_.ShowInformation(
        QString::fromUtf8("Brak pliku z próbkami. Wyeksportowanie nie powiodło się"));
  else  // the disk, not a missing sample file
    prompts_.ShowError(QString::fromUtf8("Wyeksportowanie nie powiodło się: ") + error);
}

// The last day up to now is offered; the flow goes on its own and ends itself.
void TFDeviceList::ExportRange() {
  if (!StillEnabled(ActExportRange)) return;
  TKVRDevice* device = FocusedDevice();
  if (!device) return;
  const QDateTime now = QDateTime::currentDateTime();
  ExportPeriod(*device, now.addDays(-1), now);
}

void TFDeviceList::ExportPeriod(TKVRDevice& device, const QDateTime& from, const QDateTime& to) {
  auto* flow = new TPeriodExportFlow(controller_, device.Address, prompts_, this);
  flow->Run(from, to);
}

void TFDeviceList::Rename() {
  if (!StillEnabled(ActRename)) return;
  QTreeWidgetItem* item = tree_->FocusedNode();
  if (!item || !AskNewName) return;
  // Kept across the input box in place of the bare pointer, which could dangle.
  const QPersistentModelIndex kept = tree_->Persistent(item);
  QString text = item->text(0);
  if (!AskNewName(QString::fromUtf8("Zmień nazwę: ") + text, "Nowa nazwa:", &text)) return;
  // The input box runs the event loop: the node may have gone meanwhile.
  item = tree_->ItemAt(kept);
  if (!item || text.isEmpty()) return;
  TKVRDevice* device = DeviceOf(item);
  // Read again after the input box, since an identification may have renamed the node while it was
  // open.
  const QString before = item->text(0);
  // The device's own record is renamed as well as the node; a group has nothing but its caption.
  if (device && before != text) device->Rename(text);
  item->setText(0, text);
  // An unchanged name leaves no journal entry.
  if (before == text) return;
  if (device)
    JournalRename(controller_.Journal, *device, QString(), before, text);
  else if (controller_.Journal)
    controller_.Journal->Write(TJournalAction::Rename, QString(),
                               "grupa " + ChangeText('"' + before + '"', '"' + text + '"'));
}

void TFDeviceList::NewGroup() {
  if (!StillEnabled(ActNewGroup)) return;
  QTreeWidgetItem* focused = tree_->FocusedNode();
  // The new group becomes a sibling of the focused node: with a device inside a group focused it
  // goes into that same group, with no focus to the top level.
  TTreeNode* node = AddNode(focused ? focused->parent() : nullptr, "Nowa grupa");
  tree_->SetPicture(node, npGroup);
  tree_->scrollToItem(node);
}

void TFDeviceList::NewSubgroup() {
  if (!StillEnabled(ActNewSubgroup)) return;
  QTreeWidgetItem* focused = tree_->FocusedNode();
  // Checked here too, because MenuState also allows a subgroup for a device with a negative model.
  if (!focused || DeviceOf(focused)) return;
  TTreeNode* node = AddNode(focused, "Nowa grupa");
  tree_->SetPicture(node, npGroup);
  focused->setExpanded(true);
  tree_->scrollToItem(node);
}

void TFDeviceList::DeleteSelected() {
  if (!StillEnabled(ActDelete)) return;
  // Taken before anything is deleted. When a group and a device inside it are both selected, one
  // deletion may remove the other's node; its index then finds nothing and is skipped.
  QList<QPersistentModelIndex> selection;
  for (QTreeWidgetItem* item : tree_->selectedItems()) selection.append(tree_->Persistent(item));
  for (int i = selection.size() - 1; i >= 0; --i)
    if (QTreeWidgetItem* item = tree_->ItemAt(selection[i])) DeleteNode(item);
  // Once after the whole selection: views whose devices are gone are dropped, and groups that lost
  // members get new pictures.
  ForgetStaleViews();
  RefreshGroupPictures();
  tree_->viewport()->update();
}

// Removing a device stops the poll and waits for it, running the event loop; every node is
// looked up again after it.
void TFDeviceList::DeleteNode(QTreeWidgetItem* item) {
  const QPersistentModelIndex self = tree_->Persistent(item);
  QList<QPersistentModelIndex> children;
  // The children are listed before the first deletion, because deleting shifts their positions and
  // may run the event loop.
  for (int i = 0; i < item->childCount(); ++i) children.append(tree_->Persistent(item->child(i)));
  for (int i = children.size() - 1; i >= 0; --i)
    if (QTreeWidgetItem* child = tree_->ItemAt(children[i])) DeleteNode(child);
  item = tree_->ItemAt(self);
  if (!item) return;
  if (TKVRDevice* device = DeviceOf(item)) {
    controller_.RemoveDevice(device);  // deletes the node through the device's views
    // Null when the device's removal has already taken the node, and deleting null does nothing.
    item = tree_->ItemAt(self);
  }
  delete item;  // a group, or a node whose device the controller did not know
}

void TFDeviceList::ExpandAll(bool expand) {
  // The groups are gathered first, so expanding and collapsing do not happen under the running
  // iterator.
  QList<QTreeWidgetItem*> groups;
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if (!DeviceOf(*it) && (*it)->childCount() > 0) groups.append(*it);
  // One group at a time, so that each is refused or not on its own.
  if (expand) {
    for (QTreeWidgetItem* group : groups) group->setExpanded(true);
  } else {
    // The iterator gives parents before children, so going backwards closes inner groups before
    // outer ones. A group with an alarm below reopens itself, and so do the groups around it,
    // whose state includes that alarm.
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) (*it)->setExpanded(false);
  }
}

void TFDeviceList::SwitchAll(bool on) {
  QList<QTreeWidgetItem*> nodes;
  // A device selected together with its group is collected twice and gets the same command twice.
  for (QTreeWidgetItem* item : tree_->selectedItems()) CollectDeviceNodes(item, nodes);
  QList<QPersistentModelIndex> kept;
  for (QTreeWidgetItem* node : nodes) kept.append(tree_->Persistent(node));
  // A refusal shows a message box, which runs the event loop.
  for (const QPersistentModelIndex& index : kept)
    if (TKVRDevice* device = DeviceOf(tree_->ItemAt(index))) controller_.SwitchDevice(device, on);
}

void TFDeviceList::SwitchFocused() {
  if (!StillEnabled(ActOnOff)) return;
  TKVRDevice* device = FocusedDevice();
  if (!device) return;
  // Asks for the opposite of the state the device shows now.
  controller_.SwitchDevice(device, !device->IsOn());
  // Until the device reports its status again.
  ActOnOff->setEnabled(false);
}

void TFDeviceList::ResetAlarms() {
  if (!StillEnabled(ActResetAllAlarms)) return;
  QList<QPersistentModelIndex> kept;
  for (QTreeWidgetItem* item : tree_->selectedItems()) {
    if (DeviceOf(item)) {
      // A device selected by itself is kept even without an alarm, unlike one found through its
      // group.
      kept.append(tree_->Persistent(item));
      continue;
    }
    // In a group only the devices in alarm are reset.
    QList<QTreeWidgetItem*> nodes;
    CollectDeviceNodes(item, nodes);
    for (QTreeWidgetItem* node : nodes)
      if (DeviceOf(node)->Sample.AlarmWord != 0) kept.append(tree_->Persistent(node));
  }
  // Each reset asks for the password, which runs the event loop.
  for (const QPersistentModelIndex& index : kept)
    if (TKVRDevice* device = DeviceOf(tree_->ItemAt(index))) controller_.ResetAlarms(device, 0);
}

void TFDeviceList::Enter() {
  QTreeWidgetItem* item = tree_->FocusedNode();
  if (!item) return;
  if (DeviceOf(item))
    OpenForm(fkSettings);
  else
    item->setExpanded(true);
}

void TFDeviceList::NodeDoubleClicked(QTreeWidgetItem* item) {
  if (DeviceOf(item)) OpenForm(fkSettings);
}

// ---- the window -------------------------------------------------------------------------

void TFDeviceList::SetOffline(bool offline) {
  offline_ = offline;
  QPalette palette = tree_->palette();
  palette.setColor(QPalette::Text,
                   offline ? QColor(128, 128, 128) : QApplication::palette().color(QPalette::Text));
  tree_->setPalette(palette);
  tree_->viewport()->update();
}

void TFDeviceList::showEvent(QShowEvent* event) {
  // Read again at each showing, so a value changed in the configuration while the window was
  // hidden is taken up.
  ActAlarmAutoExpand->setChecked(mainCfg_.ReadBool(kEvents, kAlarmAutoExpand, true));
  QWidget::showEvent(event);
}

bool TFDeviceList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree_ && event->type() == QEvent::FocusIn) ValidateMenu();
  // The event is only observed and still reaches the tree.
  return QWidget::eventFilter(watched, event);
}

void TFDeviceList::closeEvent(QCloseEvent* event) {
  // Refuses the close, so the device list stays on the screen.
  event->ignore();
}

}  // namespace scopera
