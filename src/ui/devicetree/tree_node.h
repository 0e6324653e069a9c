#pragma once

#include <QPointer>
#include <QString>
#include <QTreeWidgetItem>
#include <QWidget>
#include <cstdint>

#include "devices/device_views.h"

namespace scopera {

class TKVRDevice;
class TNodeViews;

// Node pictures: indexes into the square image list.
enum TNodePicture : int {
  npNone = -1,  // a device without any report yet
  npOn = 0,
  npNewRun = 3,
  npAlarm = 4,
  npNoAnswer = 5,
  npOff = 6,
  npGroup = 7,
  npGroupAlarm = 8,
  npGroupNoAnswer = 9,
  npGroupExpanded = 10,
  npGroupAlarmOpened = 11,
  npGroupNoAnswerOpened = 12,
};

// One node of the device tree: a group, or a device bound to its record through the record's
// views. Groups exist only in the tree.
class TTreeNode : public QTreeWidgetItem {
 public:
  static constexpr int kType = QTreeWidgetItem::UserType + 1;

  explicit TTreeNode(const QString& text);
  ~TTreeNode() override;

  // The device of a device node, nullptr for a group.
  TKVRDevice* Device() const;
  bool IsDevice() const { return Views != nullptr; }
  void Bind(TNodeViews* views);

  // The hint over a device node is built when it is asked for: the counts change with every
  // identification.
  QVariant data(int column, int role) const override;

  int Picture = npNone;
  TNodeViews* Views = nullptr;  // device nodes only; owned by the device list window
};

// The node behind a tree item, or nullptr (an empty place, or an item of another kind).
TTreeNode* AsNode(QTreeWidgetItem* item);
const TTreeNode* AsNode(const QTreeWidgetItem* item);
TKVRDevice* DeviceOf(const QTreeWidgetItem* item);

// What a device shows itself in, as the device record sees it: its tree node and its settings,
// chart and table windows.
class TNodeViews : public TDeviceViews {
 public:
  explicit TNodeViews(TKVRDevice& device) : Device(device) {}

  void SetNodeText(const QString& text) override;
  void DeleteTreeNode() override;
  // The device windows are created through the device list's factories; until those exist the
  // slots stay empty and these calls find nothing to do.
  void SetSettingsCaption(const QString& caption) override;
  void SetChartCaption(const QString& caption) override;
  void UpdateEnabling() override;  // the settings window follows Connected
  void CloseWindows() override;
  // The node's name goes italic while the device's sample file is checked; its hint says so.
  void ShowFileCheck(bool running) override;

  TKVRDevice& Device;
  TTreeNode* Node = nullptr;  // cleared when the node goes
  QPointer<QWidget> SettingsForm;
  QPointer<QWidget> MonitorForm;
  QPointer<QWidget> TableForm;
};

// The picture a device node shows: a new run first, then an alarm, then on or off.
int DevicePicture(const TKVRDevice& device);

// What the devices below a node add up to: their alarm words or-ed, and whether any of them got
// no answer. A device node gives its own.
struct TGroupState {
  uint32_t AlarmWord = 0;
  bool NoAnswer = false;
};
TGroupState CombinedState(const QTreeWidgetItem* item);

// The picture of a group from its state: expanded, alarm, no answer, nothing.
int GroupPicture(bool expanded, const TGroupState& state);

// Devices in and below the node; a device node counts one.
int CountDevices(const QTreeWidgetItem* item);

// The "Model : ..." hint of a device node, with a line while its sample file is checked; empty
// for a group.
QString NodeHint(const QTreeWidgetItem* item);

}  // namespace scopera
