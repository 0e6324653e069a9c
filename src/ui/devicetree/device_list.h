#pragma once

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "link/change_flags.h"

class QAction;
class QMenu;
class QTreeWidgetItem;

namespace scopera {

class TController;
class TDeviceTreeView;
class TImageLists;
class TIniFile;
class TKVRDevice;
class TNodeViews;
class TOperatorPrompts;
class TSessionGuard;
class TTreeNode;
struct TGroupState;

// What the context menu offers for the current selection and rights. Kept apart from the
// actions: an entry whose window does not exist yet stays disabled whatever this says.
struct TMenuState {
  bool Settings = false;  // "Ustawienia.."
  bool Monitor = false;   // "Wizualizacja..."
  bool Table = false;     // "Tabela próbek..."
  bool Export = false;
  bool MacroSettings = false;  // "Ustawienia zbiorowe..."
  bool SwitchAll = false;      // "Zbiorowe wł./wył." shown
  bool OnOff = false;
  QString OnOffCaption;  // empty: the caption stays as it is
  bool ResetAlarms = false;
  bool Rename = false;
  bool Add = false;  // "Dodaj", and with it "Nowa grupa"
  bool NewSubgroup = false;
  bool Delete = false;
  int DeviceCount = 0;  // devices in the selection, as the group entries count them
};

// "Urządzenia": the tree of groups and devices, the operator's way to every device window.
// Always present as a child window of the main window; it cannot be closed, only minimised.
// Device nodes are bound to their records through the records' views, so a device that goes
// takes its node with it.
class TFDeviceList : public QWidget {
  Q_OBJECT

 public:
  TFDeviceList(TController& controller, TSessionGuard& session, const TImageLists& images,
               TIniFile& mainCfg, TOperatorPrompts& prompts, QWidget* parent = nullptr);
  ~TFDeviceList() override;

  // tree.dtf: creates the devices of the file and returns how many; a missing file gives an
  // empty tree and 0.
  int LoadTree(const QString& path);
  void SaveTree(const QString& path) const;

  // Every non-empty change-flag set of a device comes here.
  void UpdateDeviceNode(TKVRDevice* device, TChangeFlags flags);
  // The last poll of the device got no answer.
  void MarkNoAnswer(TKVRDevice* device);
  TTreeNode* NodeOf(const TKVRDevice* device) const;

  // Off-line the tree is drawn in grey.
  void SetOffline(bool offline);
  bool Offline() const { return offline_; }
  TDeviceTreeView* Tree() const { return tree_; }
  QMenu* Menu() const { return menu_; }

  // What the menu would offer now; ValidateMenu applies it to the actions.
  TMenuState MenuState() const;
  void ValidateMenu();

  bool AlarmAutoExpand() const;

  // The context menu's entries. The main window's "Widok" menu and tool bar show the first
  // ones as well.
  QAction* ActSettingsForm;
  QAction* ActMonitorForm;
  QAction* ActTableForm;
  QAction* ActExportSamplesToXlsForm;
  QAction* ActExportRange;  // "Eksportuj zakres...": a period, beside the window
  QAction* ActScheduleForm;  // "Program...": never does anything
  QAction* ActMacroSettings;
  QAction* ActRename;
  QAction* ActNewGroup;
  QAction* ActNewSubgroup;
  QAction* ActDelete;
  QAction* ActExpandAll;
  QAction* ActCollapseAll;
  QAction* ActAlarmAutoExpand;
  QAction* ActSwitchAllOn;
  QAction* ActSwitchAllOff;
  QAction* ActOnOff;
  QAction* ActResetAllAlarms;
  QAction* ActEnter;  // hidden: Enter opens a device's settings or expands a group

  // The settings, chart and table windows of a device and the group settings dialog are not
  // part of the tree: they plug in here. Until one is set, its entry stays disabled. A factory
  // creates the device's window; the tree keeps it and brings it to the front next time.
  using TFormFactory = std::function<QWidget*(TKVRDevice& device)>;
  TFormFactory CreateSettingsForm;
  TFormFactory CreateMonitorForm;
  TFormFactory CreateTableForm;
  // Gets the selected nodes in selection order.
  std::function<void(const QList<QTreeWidgetItem*>& selection)> OpenMacroSettings;

  // A device's settings, chart or table window: the one open, or none.
  enum TFormKind { fkSettings, fkMonitor, fkTable };
  QWidget* DeviceForm(const TKVRDevice& device, TFormKind kind) const;
  // Brings the device's window of that kind to the front, created through its factory first
  // when none is open; nullptr without a factory or a node for the device.
  QWidget* ShowDeviceForm(TKVRDevice& device, TFormKind kind);

  // "Eksportuj zakres..." of a device, offering the period given (the chart's uses it too).
  void ExportPeriod(TKVRDevice& device, const QDateTime& from, const QDateTime& to);
  TOperatorPrompts& Prompts() const { return prompts_; }

  // The input box of "Zmień nazwę": false when cancelled.
  std::function<bool(const QString& caption, const QString& prompt, QString* text)> AskNewName;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TTreeNode* AddNode(QTreeWidgetItem* parent, const QString& text);
  void Bind(TTreeNode* node, TKVRDevice* device);
  void ForgetStaleViews();
  void RefreshGroupPictures();
  TGroupState RefreshGroupPictures(QTreeWidgetItem* item);
  bool StillEnabled(QAction* action);
  TKVRDevice* FocusedDevice() const;
  void OpenForm(TFormKind kind);

  void NodeExpanded(QTreeWidgetItem* item);
  void NodeCollapsed(QTreeWidgetItem* item);
  void NodeDoubleClicked(QTreeWidgetItem* item);
  void ShowMenu(const QPoint& pos);

  void ExportSamples();
  void ExportRange();
  void Rename();
  void NewGroup();
  void NewSubgroup();
  void DeleteSelected();
  void DeleteNode(QTreeWidgetItem* item);
  void ExpandAll(bool expand);
  void SwitchAll(bool on);
  void SwitchFocused();
  void ResetAlarms();
  void Enter();

  TController& controller_;
  QPointer<TController> controllerAlive_;
  TSessionGuard& session_;
  const TImageLists& images_;
  TIniFile& mainCfg_;
  TOperatorPrompts& prompts_;
  TDeviceTreeView* tree_;
  QMenu* menu_;
  QMenu* addMenu_;
  QMenu* switchAllMenu_;
  std::vector<std::unique_ptr<TNodeViews>> views_;
  bool offline_ = false;
};

}  // namespace scopera
