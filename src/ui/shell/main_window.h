#pragma once

#include <QAction>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "kit/image_lists.h"
#include "link/change_flags.h"
#include "link/link_views.h"
#include "shell/switches.h"
#include "station/station_listener.h"
#include "users/session.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QToolBar;

namespace scopera {

class TAlarmField;
class TAlarmNotifier;
class TCalsDlg;
class TFConfig;
class TKVRDevice;
class TMMFilesDlg;
class TScanMBusDlg;
class TController;
class TCredentialStore;
class TFAbout;
class TFControllerLog;
class TFDeviceList;
class TFEthLog;
class TFHDD;
class TFHelo;
class TFServiceInfo;
class TIniFile;
class TJournal;
class TMqttDlg;
class TMqttPublisher;
class TNotifications;
class TNotifyDlg;
class TOperatorPrompts;
class TStation;
class TToneGenerator;
class TTrayIcon;
class TWidgetLoginDialogs;
struct TOperatorWrite;

// The station's main window: a multiple-document frame for the device tree and the device
// windows, the menus and tool bars, the start-up behind the splash window, the status of the
// link in the caption and the tray, and the shutdown. The station's core (the link, the records
// of every report) is a TStation it owns and listens to.
class TFMain : public QMainWindow, public TLinkShell, public TSessionView, public TStationListener {
  Q_OBJECT

 public:
  static constexpr const char* kHint = "KVR Program Monitorujący";

  explicit TFMain(const QStringList& arguments, QWidget* parent = nullptr);
  ~TFMain() override;

  // Stand-ins for tests; set before the start-up.
  void SetPrompts(TOperatorPrompts* prompts);
  void SetLoginDialogs(TLoginDialogs* dialogs);
  void SetTone(TToneGenerator* tone);

  // Start-up: the splash (started when the window is first shown), the steps behind it and
  // what follows it. RunStartup returns the time, in seconds, the splash stays.
  int RunStartup();
  void FinishStartup();
  const QStringList& ProgressTexts() const { return progressTexts_; }
  // "--tray": the start-up runs with nothing shown but the tray icon, and the window opens from
  // it. Where the desktop has no tray the window starts minimised instead.
  void StartInTray();
  // SIGTERM, SIGINT or SIGHUP (named by `signal`): the shutdown of "Zamknij".
  void SystemShutdown(const QString& signal);
  // A second start on this program folder asked for the window: it comes forward.
  void SecondStart();

  // Status of the link.
  void RefreshStatus();
  void MonitoringChanged(int state);
  void LinkQuery(int kind, bool& allow);
  void ConnectionWatchTick();
  void ControllerEnabledExecute();  // "Monitorowanie"
  void LineEvent(uint32_t events, uint32_t status);
  QString ApplicationTitle() const { return applicationTitle_; }

  // Windows.
  QMdiArea* Mdi() const { return mdi_; }
  QMdiSubWindow* AddChild(QWidget* content);
  TFDeviceList* DeviceList() const { return deviceList_; }
  QMdiSubWindow* DeviceListFrame() const { return deviceListFrame_; }
  void ArrangeWindows();  // "Rozmieść domyślnie"
  // Minimised to the tray with every window it owns, and back out of the minimised or
  // tray-only state (false: the window was shown, nothing changed).
  void AppMinimize();
  bool AppRestore();
  void RestoreFromTray();  // "Przywróć"
  void RecallWindow();     // the alarm notification with "Przywołanie okna"

  TStation* Station() const { return station_.get(); }
  TController* Controller() const;
  TSession& Session() { return *session_; }
  TIniFile& MainCfg() { return *mainCfg_; }
  const TSwitches& Switches() const { return switches_; }
  TTrayIcon& Tray() { return *tray_; }
  const TImageLists& Images() const { return images_; }
  QAction* Action(const QString& name) const;
  QToolBar* ToolBar(const QString& hint) const;
  QMenu* DebugMenu() const { return debugMenu_; }
  bool DebugMode() const { return switches_.DebugMode; }
  int ShownLoad() const;
  QString RefreshTimeShown() const;

  // TLinkShell
  bool Closing() const override { return closing_; }
  bool SearchAnimating() const override;
  void StopSearchAnimation() override;
  void ShowLoad(int load) override;
  void ShowRefreshTime(const QString& text) override;
  // TSessionView
  void LoginStateChanged() override;
  bool MonitoringOn() const override;
  void SetMonitoring(bool on) override;

  // Every report of a device: the station records it and tells the window (below).
  void DeviceUpdated(TKVRDevice* device, TChangeFlags flags);
  // TStationListener: a report reaches the device's node and windows, an alarm event the
  // notification, a change of the link the caption and the tray.
  void DeviceReported(TKVRDevice& device, TChangeFlags flags) override;
  void AlarmEvent(TKVRDevice& device, TChangeFlags flags, bool anyAlarm, bool recorded) override;
  void LinkChanged(bool active) override;
  TAlarmNotifier& Notifier() { return *notifier_; }
  // An operator's command has its outcome: one not carried out is told in the status line and
  // in the device's settings window.
  void WriteDone(TKVRDevice* device, const TOperatorWrite& write);
  // "Wentylacja lakierni (adres 3)": the tree's name, the record's for a device without a node.
  QString DeviceCaption(const TKVRDevice& device) const;
  QLabel* StatusMessage() const { return statusMessage_; }
  TAlarmField* AlarmField() const { return alarmField_; }
  // "Wycisz alarm": enabled while the notification is on and not yet silenced. Anyone at the
  // station may stop the noise; resetting the alarms needs rights.
  void SilenceAlarm();
  void UpdateSilenceAction();
  // The journal of operator actions, from the start-up on.
  TJournal* Journal() const;
  // "Skanuj M-Bus" and "Opcje skanowania...".
  void ScanMBus();
  void ScanOptions();
  TScanMBusDlg& ScanDialog() { return *scanDialog_; }
  void ChooseSoundFile();  // "Pliki multimedialne..."
  // Publishing to an MQTT broker: started with the station, "Publikacja MQTT...".
  void MqttSettings();
  TMqttPublisher* Publisher() const;
  TMqttDlg& MqttDialog();
  // Alarms to the people on duty: started with the station, "Powiadomienia...".
  void StartNotifications();
  void NotifySettings();
  TNotifications* Notifications() const { return notifications_.get(); }
  TNotifyDlg& NotifyDialog();
  QStringList TreeGroups() const;  // the device tree's groups, as paths
  TMMFilesDlg& MediaDialog() { return *mediaDialog_; }
  // "Komunikacja fizyczna..." and "Połączenia...". The settings dialog exists from start-up
  // step 5 on.
  void CommunicationSetup();
  void Calls();
  TFConfig* CommDialog() const { return commDialog_.get(); }
  TCalsDlg& CallsDialog() { return *callsDialog_; }

  // The debug menu's first opening; public for tests.
  void DebugMenuOpened();
  void ScramblerSelfTest();
  // The alarm notification is on; the notifier holds that state.
  bool AlarmActive() const;

 signals:
  // The shutdown is done; the program may end.
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  QMenu* createPopupMenu() override;

 private:
  QAction* AddAction(QMenu* menu, const QString& name, const QString& caption);
  // Connects an entry to what it does and marks it as answered, so the start-up leaves it on.
  template <typename... Handler>
  void Bind(QAction* action, Handler&&... handler) {
    action->setProperty("bound", true);
    connect(action, &QAction::triggered, std::forward<Handler>(handler)...);
  }
  static bool Bound(const QAction* action) { return action->property("bound").toBool(); }
  void BuildMenus();
  void BuildToolBars();
  void BuildToolBarMenu();
  void BuildDebugMenu();
  void ApplyFont(const QFont& font);
  void FontDialog();
  void DisableUnboundMenuItems(QMenu* menu);
  // FormShow's part: the window takes no input and the splash begins the start-up.
  void BeginStartup();
  void ShowProgress(const QString& text);
  void SplashTick();
  void ShowCommandStack();
  void ShowAlarmHistory();
  void RemoveAllUsers();
  void DebugTick();
  void UpdateActionsByRights();

  TSwitches switches_;
  std::unique_ptr<TIniFile> mainCfg_;
  TImageLists images_;
  bool closing_ = false;
  // A close asked for while RunStartup works waits for its end: the steps use what the
  // shutdown takes down.
  bool startingUp_ = false;
  bool closeAfterStartup_ = false;
  bool startupBegun_ = false;
  bool shutdownSignalled_ = false;
  QString applicationTitle_;

  // The station around the link, owned here.
  std::unique_ptr<TOperatorPrompts> ownPrompts_;
  TOperatorPrompts* prompts_;
  std::unique_ptr<TLoginDialogs> ownDialogs_;
  TWidgetLoginDialogs* widgetDialogs_;
  TLoginDialogs* dialogs_;
  std::unique_ptr<TToneGenerator> ownTone_;
  TToneGenerator* tone_;
  std::unique_ptr<TCredentialStore> credentials_;
  std::unique_ptr<TSession> session_;
  std::unique_ptr<TStation> station_;
  std::unique_ptr<TMqttDlg> mqttDialog_;
  std::unique_ptr<TNotifications> notifications_;
  std::unique_ptr<TNotifyDlg> notifyDialog_;

  // Windows that live for the whole run.
  QMdiArea* mdi_;
  TFDeviceList* deviceList_ = nullptr;
  QMdiSubWindow* deviceListFrame_ = nullptr;
  std::unique_ptr<TFControllerLog> controllerLog_;
  std::unique_ptr<TFEthLog> ethLog_;
  std::unique_ptr<TFHDD> hddMonitor_;
  std::unique_ptr<TFServiceInfo> serviceInfo_;
  std::unique_ptr<TFAbout> about_;
  std::unique_ptr<TTrayIcon> tray_;
  std::unique_ptr<TFHelo> splash_;
  // The application's windows and whether each was visible when it was minimised.
  std::vector<std::pair<QPointer<QWidget>, bool>> minimizeVisibility_;

  std::map<QString, QAction*> actions_;
  QMenu* toolBarMenu_ = nullptr;
  QMenu* debugMenu_ = nullptr;
  QMenu* windowsMenu_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  std::map<QString, QToolBar*> toolBars_;
  QProgressBar* stackUsage_ = nullptr;
  QLabel* updateTime_ = nullptr;
  QLabel* searchAnimation_ = nullptr;
  QLabel* phone_ = nullptr;
  QLabel* pollIndicator_ = nullptr;
  bool debugWarned_ = false;
  TAlarmField* alarmField_ = nullptr;  // in the status line
  QLabel* statusMessage_ = nullptr;
  std::unique_ptr<TAlarmNotifier> notifier_;
  std::unique_ptr<TScanMBusDlg> scanDialog_;
  std::unique_ptr<TMMFilesDlg> mediaDialog_;
  std::unique_ptr<TFConfig> commDialog_;
  std::unique_ptr<TCalsDlg> callsDialog_;
  QTimer searchTimer_;
  int searchFrame_ = 0;

  QTimer splashTimer_;
  int splashStage_ = 0;
  double splashOpacity_ = 0;
  bool splashHidden_ = false;  // started in the tray
  QTimer debugTimer_;
  QTimer phoneTimer_;
  QElapsedTimer progressClock_;
  qint64 lastProgressMs_ = 0;
  bool fastStart_ = false;
  QStringList progressTexts_;
};

}  // namespace scopera
