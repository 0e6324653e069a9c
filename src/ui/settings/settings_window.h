#pragma once

#include <QPointer>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <array>

#include "devices/value_text.h"
#include "link/change_flags.h"

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QToolButton;
class QTreeWidgetItem;

namespace scopera {

class TController;
class TKVRDevice;
class TNameChangeDlg;
class TRegisterTree;
class TSessionGuard;
class TSetValueArea;
struct TOperatorWrite;

// "Ustawienia - <device>": one controller live - its set values with their "+" and "−", gear and
// mode, the on/off command, the operating state, the process flags, the alarms with their reset,
// and every input and output register. The window only reads the device record; what it
// changes goes to the controller as queued commands, and the window sees the effect when the
// next answers refresh it.
class TFSettings : public QWidget {
  Q_OBJECT

 public:
  // Every change flag from 0x0002 to 0x0800: a full refresh.
  static constexpr TChangeFlags kFullRefresh = 0x0FFE;

  TFSettings(TKVRDevice& device, TController& controller, TSessionGuard& session,
             TNameChangeDlg& names, QWidget* parent = nullptr);
  ~TFSettings() override;

  // The open settings window of a device, or nullptr.
  static TFSettings* Of(const TKVRDevice& device);

  TKVRDevice& Device() const { return device_; }
  // Updates what the flags say has changed; a set value the operator is changing is left alone.
  void RefreshFromDevice(TChangeFlags flags);
  // What the logged-in user may do here, and whether the device answers.
  Q_INVOKABLE void UpdateEnabling();
  // A command given to the device has its outcome: one that failed is told in the window (and
  // stays told until the next command comes through); a switch not carried out offers the
  // on/off button again.
  void ShowWriteOutcome(const TOperatorWrite& write);

  TSetValueArea* Area(int index) const { return areas_.at(index); }
  QLabel* NameLabel(int index) const { return nameLabels_.at(index); }
  TRegisterTree* InRegs() const { return inRegs_; }
  TRegisterTree* OutRegs() const { return outRegs_; }
  QListWidget* Alarms() const { return alarms_; }
  QListWidget* Processes() const { return processes_; }
  QLabel* StateLine() const { return stateLine_; }
  QLabel* WriteResultLine() const { return writeResult_; }
  QToolButton* OnOffButton() const { return onOffButton_; }
  QToolButton* ResetButton() const { return resetButton_; }
  QMenu* AlarmsMenu() const { return alarmsMenu_; }
  int HeldIndex() const { return heldIndex_; }
  // The picture an alarm or process item shows (3, 4, 5), 0 for none yet.
  static int Picture(const QListWidgetItem* item);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  QAction* ActOnOff;
  QAction* ActResetAllAllarms;
  QAction* ActResetSelectedAlarms;
  // The repeat of a held "+" or "−": first after 500 ms, then ten steps 200 ms apart, then
  // every 100 ms.
  QTimer TmrInc;
  QTimer TmrDec;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildParameters();
  void BuildLists();
  QString Caption() const;
  void LayOut();
  int ProcessRows(int width) const;
  void LayOutButtons();

  void ShowAnalog(TRegisterTree* tree, std::initializer_list<TRegKind> kinds);
  void ShowBits(TRegisterTree* tree, std::initializer_list<TRegKind> kinds, bool full);
  void ShowStatus(bool edge);
  // The state line while the controller does not answer, since `since` when it was seen to stop.
  void ShowSilence(const QTime& since);
  void ShowAlarms(bool edge);

  void HoldPressed(int index, int direction);
  void HoldReleased();
  void RepeatTick(int direction);

  void SwitchOnOff();
  void ResetAllAlarms();
  void ResetSelectedAlarms();
  void RenameRegister(int slot);
  void RenameSetValue(int index);
  void Detach();

  TKVRDevice& device_;
  TController& controller_;
  TSessionGuard& session_;
  TNameChangeDlg& names_;

  QGroupBox* parameters_;
  QGroupBox* alarmsPanel_;
  QGroupBox* processesPanel_;
  QGroupBox* inPanel_;
  QGroupBox* outPanel_;
  QWidget* buttonRow_;
  std::array<TSetValueArea*, 5> areas_{};
  std::array<QLabel*, 5> nameLabels_{};
  QLabel* stateLine_;
  QLabel* writeResult_;
  QToolButton* onOffButton_;
  QToolButton* resetButton_;
  QListWidget* alarms_;
  QListWidget* processes_;
  QMenu* alarmsMenu_;
  TRegisterTree* inRegs_;
  TRegisterTree* outRegs_;

  int heldIndex_ = -1;
  int repeatCount_ = 0;
  // "nieznany" counts as state 3; kNoStateShown while the controller does not answer, and after
  // it answers again until a pass has read its state.
  static constexpr int kNoStateShown = -1;
  int shownState_ = 3;
  bool renameAllowed_ = false;
  bool switchSent_ = false;  // the on/off waits for the device's next status
  bool shownOnce_ = false;
  bool lastConnected_ = false;
  bool detached_ = false;
};

}  // namespace scopera
