// The life of the main window: the splash and the start-up steps behind it, and the shutdown.

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QTimer>
#include <QToolBar>

#include "alarms/alarm_notifier.h"
#include "commsetup/config_dialog.h"
#include "commsetup/scan_dialog.h"
#include "devices/device.h"
#include "devicetree/device_list.h"
#include "devicetree/tree_node.h"
#include "diagnostics/controller_log.h"
#include "diagnostics/eth_log.h"
#include "diagnostics/hdd_monitor.h"
#include "diagnostics/service_info.h"
#include "kit/layout.h"
#include "kit/tray_icon.h"
#include "link/controller.h"
#include "link/eth_client.h"
#include "link/rs232.h"
#include "notify/notifications.h"
#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/operator_prompts.h"
#include "platform/program_folder.h"
#include "settings/macro_settings.h"
#include "settings/name_change_dialog.h"
#include "settings/settings_window.h"
#include "shell/chart_wiring.h"
#include "shell/main_window.h"
#include "shell/splash.h"
#include "station/station.h"

namespace scopera {

namespace {
constexpr int kHoldSeconds = 5;
constexpr int kOpacityStep = 5;
}  // namespace

void TFMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  BeginStartup();
}

void TFMain::BeginStartup() {
  if (splashStage_ != 0 || splash_) return;
  BuildToolBarMenu();
  if (startupBegun_) {  // started without the splash (tests and benchmarks)
    splashStage_ = 4;
    return;
  }
  // FormShow: the window takes no input while the splash runs, and a close (the tray's
  // "Zamknij", a signal) waits for the start-up's end.
  setEnabled(false);
  startingUp_ = true;
  splashStage_ = 1;
  splashTimer_.start();
}

// Hidden in the tray as a minimised station is, so that "Przywróć" and the alarm's recall
// bring the window out as they always do; the splash stays hidden too.
void TFMain::StartInTray() {
  if (!tray_->Available()) {
    showMinimized();
    return;
  }
  splashHidden_ = true;
  minimizeVisibility_ = {{this, true}};
  BeginStartup();
}

// The splash: it appears, fades in, the start-up runs behind it, it stays opaque until five
// seconds after the start-up began, fades out, and the start-up is finished.
void TFMain::SplashTick() {
  switch (splashStage_) {
    case 1:
      splashTimer_.stop();
      splash_ = std::make_unique<TFHelo>(!switches_.DebugMode);
      splash_->setWindowOpacity(0);
      if (!splashHidden_) splash_->show();
      splashOpacity_ = 0;
      splashStage_ = 2;
      splashTimer_.start();
      break;
    case 2: {
      if (splashOpacity_ < 250) {
        splashOpacity_ += kOpacityStep;
        splash_->setWindowOpacity(splashOpacity_ / 255.0);
        return;
      }
      splashTimer_.stop();
      QElapsedTimer held;
      held.start();
      const int hold = startupBegun_ ? 0 : RunStartup();
      // A close asked for during the start-up runs inside the hold; the splash then goes.
      if (!fastStart_) PumpUntil([&] { return closing_ || held.elapsed() >= hold * 1000; }, -1);
      splashStage_ = 3;
      splashTimer_.start();
      break;
    }
    case 3:
      if (splashOpacity_ > 5) {
        splashOpacity_ -= kOpacityStep;
        splash_->setWindowOpacity(splashOpacity_ / 255.0);
        return;
      }
      splashTimer_.stop();
      splash_->close();
      splashStage_ = 4;
      FinishStartup();
      break;
    default:
      splashTimer_.stop();
      break;
  }
}

// Each step shows its text no sooner than 400 ms and no later than 999 ms after the one before,
// unless the work takes longer; the first at once. SCOPERA_FAST_START=1 skips the pacing, for
// tests and demonstrations only.
void TFMain::ShowProgress(const QString& text) {
  if (!fastStart_) {
    const int pause = 999 - int(QRandomGenerator::global()->bounded(600));
    PumpUntil([&] { return progressClock_.elapsed() - lastProgressMs_ >= pause; }, -1);
  }
  progressTexts_.append(text);
  if (splash_) splash_->SetProgress(text);
  PumpMessages();
  lastProgressMs_ = progressClock_.elapsed();
}

int TFMain::RunStartup() {
  // Nobody is logged in; the progress clock starts a day back, so the first text shows at once.
  Action("ChangePswd1")->setVisible(false);
  Action("AdminPanel1")->setVisible(false);
  progressClock_.start();
  lastProgressMs_ = -86400000;
  startupBegun_ = true;
  startingUp_ = true;

  ShowProgress("Inicjalizacja zmiennych systemowych...");
  for (QAction* menu : menuBar()->actions())
    if (menu->menu()) DisableUnboundMenuItems(menu->menu());
  // Logging in and out runs the monitoring command; the entry itself stays off.
  Action("ActControllerEnabled")->setEnabled(false);

  ShowProgress("Tworzenie wirtualnego kontrolera...");
  session_ = std::make_unique<TSession>(*mainCfg_, *prompts_, *dialogs_, *credentials_);
  session_->ProductionMode = switches_.ProductionMode;
  session_->View = this;
  station_ = std::make_unique<TStation>(*mainCfg_, *prompts_, session_.get());
  station_->NoMonitoringData = switches_.NoMonitoringData;
  // Published under the name the tree shows.
  station_->DeviceName = [this](const TKVRDevice& device) {
    const TTreeNode* node = deviceList_ ? deviceList_->NodeOf(&device) : nullptr;
    return node ? node->text(0) : device.Name;
  };
  station_->AddListener(this);
  TController& controller =
      station_->CreateController(std::make_unique<TComm>(), std::make_unique<TEthClient>());
  session_->Journal = station_->Journal();
  controller.ErrorLog = controllerLog_.get();
  controller.EthLog = ethLog_.get();
  controller.StorageMonitor = hddMonitor_.get();
  controller.Shell = this;
  controller.OnQuery = [this](int kind, bool& allow) { LinkQuery(kind, allow); };
  controller.OnWriteDone = [this](TKVRDevice* device, const TOperatorWrite& write) {
    WriteDone(device, write);
  };
  controller.OnLineEvent = [this](uint32_t events, uint32_t status) { LineEvent(events, status); };
  StartNotifications();
  station_->OpenLink();
  // Until somebody with the right logs in; logging in and out sets it again.
  Action("ActMqtt")->setEnabled(session_->CurrentRights() >= 2);
  Action("ActNotify")->setEnabled(session_->CurrentRights() >= 2);
  tray_->StartAnimation();

  ShowProgress("Inicjalizacja ikon systemowych...");
  images_.BuildIoIcons();

  ShowProgress(QString::fromUtf8("Inicjalizacja okien dialogów..."));
  scanDialog_->SetRange(mainCfg_->ReadInteger("ScanMBus", "StartAddr", 1),
                        mainCfg_->ReadInteger("ScanMBus", "StopAddr", 254),
                        mainCfg_->ReadBool("ScanMBus", "Autoscan", false));

  ShowProgress("Testowanie portów systemowych...");
  commDialog_ = std::make_unique<TFConfig>(controller, *mainCfg_, *prompts_, *credentials_, this);
  commDialog_->AdvancedServer = switches_.AdvancedServer;
  commDialog_->ProductionMode = switches_.ProductionMode;
  commDialog_->EthLog = ethLog_.get();
  commDialog_->EnumeratePorts();
  commDialog_->SelectCurrent();
  UpdateActionsByRights();  // nobody is logged in yet

  ShowProgress("Indeksowanie plików monitoringu...");
  deviceList_ = new TFDeviceList(controller, *session_, images_, *mainCfg_, *prompts_);
  WireChartWindows(*this, *deviceList_);
  deviceListFrame_ = AddChild(deviceList_);
  LoadLayout(*mainCfg_, deviceListFrame_);
  for (QAction* action : {deviceList_->ActSettingsForm, deviceList_->ActMonitorForm,
                          deviceList_->ActTableForm, deviceList_->ActScheduleForm})
    viewMenu_->addAction(action);
  for (QAction* action :
       {deviceList_->ActSettingsForm, deviceList_->ActMonitorForm, deviceList_->ActTableForm})
    ToolBar("Widok")->addAction(action);
  // A device's settings window, the group settings, and the rename dialog they share.
  auto* names = new TNameChangeDlg(*session_, this);
  deviceList_->CreateSettingsForm = [this, names](TKVRDevice& device) -> QWidget* {
    auto* form = new TFSettings(device, *Controller(), *session_, *names);
    QMdiSubWindow* frame = AddChild(form);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    LoadLayout(*mainCfg_, frame);
    SaveLayoutOnClose(*mainCfg_, frame);
    frame->show();
    return form;
  };
  deviceList_->OpenMacroSettings = [this](const QList<QTreeWidgetItem*>& selection) {
    OpenMacroSettings(*Controller(), selection, this);
  };
  if (!switches_.ProductionMode) deviceList_->LoadTree(LibraryDir() + "tree.dtf");

  if (scanDialog_->AutoScan()) {
    ShowProgress("Automatyczne skanowanie...");
    ScanMBus();
  }

  ShowProgress(QString::fromUtf8("Wczytywanie ustawień plików..."));
  for (const auto& option : {std::pair{"OptFormRecall", "OptFormRecal"},
                             {"OptWave", "OptWave"},
                             {"OptPCSpeaker", "OptPCSpeaker"},
                             {"AlarmLog", "AlarmLog"}}) {
    QAction* action = Action(option.first);
    const bool on = mainCfg_->ReadBool("Alarm", option.second, true);
    action->setChecked(!on);  // the toggle hands the state to its listeners
    action->setChecked(on);
  }
  const QString sound = mainCfg_->ReadString("Media", "AlarmWav", QString());
  if (!sound.isEmpty() && !notifier_->SetSoundFile(sound)) {
    Action("OptWave")->setChecked(false);
    Action("OptWave")->setEnabled(false);
  }
  station_->ApplyStoredSettings();
  setEnabled(true);
  debugMenu_->menuAction()->setVisible(switches_.DebugMode);
  for (QAction* entry : debugMenu_->actions()) entry->setEnabled(switches_.DebugMode);
  if (switches_.DebugMode)
    debugTimer_.start();
  else
    debugTimer_.stop();
  QAction* autoLog = Action("ActAutoLog");
  autoLog->setVisible(switches_.ProductionMode);
  autoLog->setEnabled(false);
  session_->RestoreAutoLogging();
  autoLog->setChecked(session_->AutoLogging());

  ShowProgress(QString::fromUtf8("Indeksowanie plików systemowych..."));
  station_->VerifyDataFiles();
  RefreshStatus();
  station_->ReportStarted();
  startingUp_ = false;
  if (closeAfterStartup_) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  return kHoldSeconds;
}

void TFMain::FinishStartup() {
  if (closing_) return;  // closed during the splash's hold
  setEnabled(true);
  if (deviceListFrame_) deviceListFrame_->show();
  if (isVisible() && !isMinimized()) activateWindow();
  if (Action("ActAutoLog")->isChecked()) session_->LoginCommand();
  if (Controller() && !Controller()->Active) Controller()->Connect();
  RefreshStatus();
}

void TFMain::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  if (startingUp_) {
    closeAfterStartup_ = true;
    event->ignore();
    return;
  }
  // Asked from inside a wait of the link (the tray's "Zamknij" during a gateway connect): the
  // controller stays until the wait has returned, and the close is asked again then.
  if (station_ && !station_->PrepareStop()) {
    event->ignore();
    QTimer::singleShot(100, this, &QWidget::close);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  closing_ = true;
  event->accept();
  // A reconnect by the watch while the link is taken down would only start it again.
  if (station_) station_->SetLinkWatch(false);
  if (deviceListFrame_) {
    SaveLayout(*mainCfg_, deviceListFrame_);
    deviceList_->SaveTree(LibraryDir() + "tree.dtf");
  }
  // Closed from the tray (or the task bar) while minimised, the station keeps the state it had
  // before: started minimised it would show nothing but a tray icon, or nothing at all where
  // the desktop has no tray.
  SaveLayout(*mainCfg_, this, windowState() & ~Qt::WindowMinimized);
  if (station_) station_->Stop();
  notifier_->Shutdown();
  controllerLog_->hide();  // err.log has every line already
  ethLog_->hide();
  hddMonitor_->hide();
  // Closing an open service window saves data.dsi; left open it would keep the program running.
  if (serviceInfo_->isVisible()) serviceInfo_->close();
  QApplication::restoreOverrideCursor();
  emit Closed();
}

// A signal of the system (a logout, a service stop, Ctrl+C) closes the station as "Zamknij"
// does, and like it waits for the start-up or a link wait to end. Once the shutdown runs, a
// further signal changes nothing.
void TFMain::SystemShutdown(const QString& signal) {
  if (closing_) return;
  if (!shutdownSignalled_)
    controllerLog_->Append(
        DateTimeText(QDateTime::currentDateTime()) + " " + signal + ": the station closes\r\n",
        clBlack);
  shutdownSignalled_ = true;
  if (notifications_) notifications_->StopSignal = signal;
  close();
}

void TFMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_->Available())
    QMetaObject::invokeMethod(this, &TFMain::AppMinimize, Qt::QueuedConnection);
}

// Minimised, the station hides to its tray icon with every window it owns; restoring shows
// again those that were visible. Without a tray it simply stays minimised.
// A modal dialog ends when it is hidden, so with one open the station only stays minimised.
void TFMain::AppMinimize() {
  if (QApplication::activeModalWidget()) return;
  minimizeVisibility_.clear();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == splash_.get()) continue;
    minimizeVisibility_.emplace_back(window, window->isVisible());
    window->hide();
  }
}

// Only a window that is minimised or hidden in the tray is brought back, in the state it had
// (maximised included) and active; a window already shown stays where it is, so that a
// notification on every unanswered poll does not take the keyboard from the operator about
// once a second. Returns whether the window came back.
bool TFMain::AppRestore() {
  const bool hidden = !minimizeVisibility_.empty() || isMinimized();
  if (!hidden || closing_) return false;
  for (const auto& [window, visible] : minimizeVisibility_)
    if (window && visible && window != this) window->show();
  minimizeVisibility_.clear();
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
  return true;
}

// The tray's "Przywróć": the operator asked for the window, so it also comes to the front.
void TFMain::RestoreFromTray() {
  if (AppRestore()) return;
  raise();
  activateWindow();
}

// A second start on this program folder asked for the window: it comes forward as with
// "Przywróć", and the controller log keeps a line of it.
void TFMain::SecondStart() {
  controllerLog_->Append(DateTimeText(QDateTime::currentDateTime()) +
                             " Second start on this program folder: the window comes forward\r\n",
                         clBlack);
  RestoreFromTray();
}

// The alarm notification's recall: out of the tray or the minimised state; a window already
// shown is only marked as wanting attention, as desktops do for an urgent window.
void TFMain::RecallWindow() {
  if (!AppRestore() && isVisible()) QApplication::alert(this);
  if (deviceListFrame_ && deviceListFrame_->isMinimized()) deviceListFrame_->showNormal();
}

}  // namespace scopera
