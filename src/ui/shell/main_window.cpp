/*
 * Builds the main window with its menus, tool bars, status line and helper windows, and carries
 * out the commands that need little more than opening a dialog or storing a setting. The
 * constructor makes the objects in order of need: prompts and tone first, then the tray and the
 * alarm notifier, then the menus, and last the tool bars, which reuse the menus' actions. Actions
 * are registered in actions_ by name and found again through Action(), also by the start-up and by
 * the login handling. The session and the station are made later by RunStartup, so handlers read
 * those pointers when they run and not when they are connected. Fonts, tool bar visibility and
 * alarm options are kept in Main.cfg.
 */
#include "main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

#include "admin/admin_panel.h"
#include "alarms/alarm_field.h"
#include "alarms/alarm_history_window.h"
#include "alarms/alarm_log.h"
#include "alarms/alarm_notifier.h"
#include "alarms/media_files_dialog.h"
#include "alarms/silence_icon.h"
#include "commsetup/calls_dialog.h"
#include "commsetup/config_dialog.h"
#include "commsetup/scan_dialog.h"
#include "devicetree/device_list.h"
#include "diagnostics/about_window.h"
#include "diagnostics/controller_log.h"
#include "diagnostics/eth_log.h"
#include "diagnostics/hdd_monitor.h"
#include "diagnostics/service_info.h"
#include "integrity/event_history.h"
#include "integrity/journal.h"
#include "kit/font_dialog.h"
#include "kit/layout.h"
#include "kit/prompts.h"
#include "kit/tone_generator.h"
#include "kit/tray_icon.h"
#include "link/controller.h"
#include "notify/notifications.h"
#include "notify/notify_dialog.h"
#include "platform/credential_store.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "publish/mqtt_dialog.h"
#include "publish/mqtt_publisher.h"
#include "shell/arrangement.h"
#include "shell/splash.h"
#include "station/station.h"
#include "storage/controller_options_dialog.h"
#include "users/login_dialogs.h"

namespace scopera {

namespace {
// Section names in Main.cfg, used for both reading and writing; with a changed name, settings
// already stored would no longer be found.
const QString kFont = "Font";
const QString kToolBars = "ToolBars";
}  // namespace

TFMain::TFMain(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent),
      switches_(ParseSwitches(arguments)),
      mainCfg_(std::make_unique<TIniFile>(LibraryDir() + "Main.cfg")),
      mdi_(new QMdiArea(this)) {
  setObjectName("TFMain");
  setWindowTitle("KVR Scopera 3.1");
  applicationTitle_ = "KVR Scopera 3.1";
  // Only the exact value "1" counts; an unset variable reads as an empty string and keeps the
  // normal pacing.
  fastStart_ = qEnvironmentVariable("SCOPERA_FAST_START") == "1";

  auto boxes = std::make_unique<TMessageBoxPrompts>(this);
  // The title is read each time it is asked for, so a message box carries the caption
  // RefreshStatus set last.
  boxes->Title = [this] { return applicationTitle_; };
  ownPrompts_ = std::move(boxes);
  // ownPrompts_ owns the built-in boxes and prompts_ points to those in use, so SetPrompts can
  // swap in others and come back. The dialogs and the tone below follow the same pattern.
  prompts_ = ownPrompts_.get();
  auto widgetDialogs = std::make_unique<TWidgetLoginDialogs>(this, prompts_);
  // Taken before the move, which empties the local pointer. SetPrompts needs this typed pointer to
  // pass new prompts on.
  widgetDialogs_ = widgetDialogs.get();
  ownDialogs_ = std::move(widgetDialogs);
  dialogs_ = ownDialogs_.get();
  ownTone_ = std::make_unique<TAudioTone>();
  tone_ = ownTone_.get();
  credentials_ = std::make_unique<TCredentialStore>();

  mdi_->setBackground(QColor(139, 132, 116));
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdi_);
  resize(959, 766);

  controllerLog_ = std::make_unique<TFControllerLog>();
  ethLog_ = std::make_unique<TFEthLog>();
  hddMonitor_ = std::make_unique<TFHDD>();
  serviceInfo_ = std::make_unique<TFServiceInfo>();
  about_ = std::make_unique<TFAbout>(this);
  // Has to exist before the notifier, which takes it by reference, and before BuildMenus, which
  // adds the silence action to it.
  tray_ = std::make_unique<TTrayIcon>(images_);
  tray_->OnRestore = [this] { RestoreFromTray(); };
  // Goes through closeEvent, so a close asked for during the start-up or a link wait is put off
  // there and not lost.
  tray_->OnClose = [this] { close(); };

  // The status line: "Alarm!" with the device in alarm at its left, where it covers nothing of
  // the windows; what became of the operator's last command that failed beside it.
  alarmField_ = new TAlarmField(statusBar());
  statusBar()->addWidget(alarmField_);
  statusMessage_ = new QLabel(statusBar());
  statusMessage_->setObjectName("LStatusMessage");
  // A narrow window cuts the message (its tooltip has it whole), never the alarm.
  statusMessage_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar()->addWidget(statusMessage_, 1);
  notifier_ = std::make_unique<TAlarmNotifier>(*alarmField_, *tray_, *tone_);
  notifier_->Closing = [this] { return closing_; };
  notifier_->LinkActive = [this] { return Controller() && Controller()->Active; };
  notifier_->RecallWindow = [this] { RecallWindow(); };
  notifier_->StateChanged = [this] { UpdateSilenceAction(); };
  notifier_->SoundFailed = [this] {
    // setChecked emits toggled but not triggered: the notifier's Wave flag goes off while the
    // operator's choice in Main.cfg stays as it was.
    Action("OptWave")->setChecked(false);
    Action("OptWave")->setEnabled(false);
  };
  scanDialog_ = std::make_unique<TScanMBusDlg>(this);
  connect(scanDialog_->B_ScanNow, &QPushButton::clicked, this, &TFMain::ScanMBus);
  mediaDialog_ = std::make_unique<TMMFilesDlg>(this);
  callsDialog_ = std::make_unique<TCalsDlg>(this);
  // Eight frames of 100 ms make one turn of the animation in 0.8 s.
  searchTimer_.setInterval(100);
  connect(&searchTimer_, &QTimer::timeout, this, [this] {
    searchFrame_ = (searchFrame_ + 1) % 8;
    QPixmap frame(16, 16);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 8; ++i) {
      // The current dot is opaque and the other seven are faint; as searchFrame_ counts 0 to 7 and
      // wraps, the bright one seems to travel.
      painter.setBrush(QColor(40, 110, 190, i == searchFrame_ ? 255 : 60));
      painter.setPen(Qt::NoPen);
      // Dots lie 45 degrees apart on a circle of radius 5 around (8, 8). Dot 0 is at (13, 8) and
      // dot 2 at (8, 13); y grows downwards, so the light runs clockwise.
      const double angle = i * M_PI / 4;
      painter.drawEllipse(QPointF(8 + 5 * std::cos(angle), 8 + 5 * std::sin(angle)), 1.6, 1.6);
    }
    searchAnimation_->setPixmap(frame);
  });

  // The menus come first: BuildToolBars looks up actions by name and would get null for one that
  // is not registered yet.
  BuildMenus();
  BuildToolBars();

  // The ring indicator: a telephone over the top-left corner of the client area.
  phone_ = new QLabel(QString(QChar(0x260E)), this);
  phone_->hide();
  phoneTimer_.setInterval(200);
  // LineEvent restarts this timer at each ring, so the telephone stays up while rings arrive
  // within 200 ms of each other and goes 200 ms after the last.
  phoneTimer_.setSingleShot(true);
  connect(&phoneTimer_, &QTimer::timeout, phone_, &QLabel::hide);
  pollIndicator_ = new QLabel(mdi_);
  pollIndicator_->setPixmap(images_.Menu.value(1).scaled(32, 32));
  pollIndicator_->setGeometry(8, 32, 32, 32);
  pollIndicator_->hide();

  // Only the interval is set here; RunStartup starts the timer in debug mode.
  debugTimer_.setInterval(500);
  connect(&debugTimer_, &QTimer::timeout, this, &TFMain::DebugTick);
  // Sets the pace of the splash's fade: SplashTick adds 5 per tick up to 250, which is 50 ticks or
  // about half a second.
  splashTimer_.setInterval(10);
  connect(&splashTimer_, &QTimer::timeout, this, &TFMain::SplashTick);

  // Without a size stored, or with one the screens attached now cannot show, the window opens
  // maximised and restores to its designed size in the middle of the screen.
  if (!LoadLayout(*mainCfg_, this)) {
    PlaceCentred(this);
    setWindowState(Qt::WindowMaximized);
  }
  QFont font = this->font();
  font.setFamily(mainCfg_->ReadString(kFont, "Name", "Tahoma"));
  font.setPointSize(mainCfg_->ReadInteger(kFont, "Size", 8));
  // A bit mask: 1 bold, 2 italic, 4 underline, 8 strike-out. FontDialog writes the same bits, so a
  // bold underlined font is stored as 5.
  const int style = mainCfg_->ReadInteger(kFont, "Style", 0);
  font.setBold(style & 1);
  font.setItalic(style & 2);
  font.setUnderline(style & 4);
  font.setStrikeOut(style & 8);
  setFont(font);
}

TFMain::~TFMain() {
  // The controller reports into windows and the session; the station takes it first, after the
  // dialog that holds it, and the notifications that hold it too.
  commDialog_.reset();
  // The station holds a plain pointer to this listener, so it is taken off the list before the
  // object goes. Either may be missing when the window is destroyed without a start-up.
  if (notifications_ && station_) station_->RemoveListener(notifications_.get());
  notifications_.reset();
  // Reset here and not left to the member destructors, so that the logs, the session and the other
  // members still exist while the controller is taken down.
  station_.reset();
}

// Null until RunStartup has made the station. Callers ask again each time and test the result, and
// do not keep the pointer.
TController* TFMain::Controller() const {
  return station_ ? station_->Controller() : nullptr;
}

TJournal* TFMain::Journal() const {
  return station_ ? station_->Journal() : nullptr;
}

// Null brings back the window's own boxes. The caller keeps ownership, so the object has to live
// as long as it is in use. RunStartup hands *prompts_ to the session and the station, and this
// method does not update them, so a replacement meant for them is set before the start-up.
void TFMain::SetPrompts(TOperatorPrompts* prompts) {
  prompts_ = prompts ? prompts : ownPrompts_.get();
  widgetDialogs_->SetPrompts(prompts_);
}
void TFMain::SetLoginDialogs(TLoginDialogs* dialogs) {
  dialogs_ = dialogs ? dialogs : ownDialogs_.get();
}
void TFMain::SetTone(TToneGenerator* tone) {
  tone_ = tone ? tone : ownTone_.get();
  // The notifier was given the tone by reference when it was made and has to be told of the
  // change; the handlers in this class read tone_ at each use.
  notifier_->SetTone(*tone_);
}

// Null for an unknown name. Many callers use the result untested, so renaming an entry means
// changing each place that asks for it, including the start-up and the rights table.
QAction* TFMain::Action(const QString& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

// The key is the Polish hint, such as "Widok", and not the object name "TBView".
QToolBar* TFMain::ToolBar(const QString& hint) const {
  auto it = toolBars_.find(hint);
  return it == toolBars_.end() ? nullptr : it->second;
}

// The menu owns the action and actions_ only points to it. Names have to be unique: a second entry
// with the same name would take the first one's place in the map.
QAction* TFMain::AddAction(QMenu* menu, const QString& name, const QString& caption) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  actions_[name] = action;
  return action;
}

// The frame is returned without being shown, so that callers can load its stored layout first and
// then show it.
QMdiSubWindow* TFMain::AddChild(QWidget* content) {
  QMdiSubWindow* frame = mdi_->addSubWindow(content);
  frame->setWindowIcon(QIcon(images_.Forms.value(0)));
  return frame;
}

// Each entry needs either a Bind or a checkable action; RunStartup greys out the rest through
// DisableUnboundMenuItems.
void TFMain::BuildMenus() {
  QMenu* main = menuBar()->addMenu(QString::fromUtf8("Menu Główne"));
  QMenu* options = main->addMenu("Opcje");
  Bind(AddAction(options, "ActFontDlg", "Czcionka..."), this, &TFMain::FontDialog);
  AddAction(options, "Language", QString::fromUtf8("Język..."))->setEnabled(false);
  main->addSeparator();
  toolBarMenu_ = main->addMenu(QString::fromUtf8("Paski narzędzi"));
  // Empty and off until BuildToolBarMenu fills it at the start-up.
  toolBarMenu_->setEnabled(false);
  main->addSeparator();
  QMenu* alarms = main->addMenu("Opcje alarmowania");
  // The four alarm options keep their state in Main.cfg; the alarm handling reads them.
  const struct {
    const char* name;
    const char* caption;
    // The key in section "Alarm". It is not always the action's name: "OptFormRecall" is stored as
    // "OptFormRecal", and RunStartup reads it with the same spelling.
    const char* key;
  } alarmOptions[] = {{"OptFormRecall", "Przywołanie okna", "OptFormRecal"},
                      {"OptWave", "Karta dźwiękowa", "OptWave"},
                      {"OptPCSpeaker", "PC Speaker", "OptPCSpeaker"},
                      {"AlarmLog", "Zapisz do pliku", "AlarmLog"}};
  for (const auto& option : alarmOptions) {
    QAction* action = AddAction(alarms, option.name, QString::fromUtf8(option.caption));
    action->setCheckable(true);
    // Copied into the handlers, since option refers to an array that is gone when this method
    // returns.
    const QString key = option.key;
    // Only the operator's click is stored: a file that cannot be played at one start-up must
    // not switch the sound off for good.
    connect(action, &QAction::triggered, this,
            [this, key](bool on) { mainCfg_->WriteBool("Alarm", key, on); });
    // Unlike triggered, this fires on setChecked too, which is how RunStartup passes the stored
    // state on. For the alarm log that works because the station already exists by then.
    connect(action, &QAction::toggled, this, [this, key](bool on) {
      if (key == "AlarmLog" && station_) station_->AlarmLog()->AlarmLogEnabled = on;
      if (key == "OptFormRecal") notifier_->FormRecall = on;
      if (key == "OptWave") notifier_->Wave = on;
      if (key == "OptPCSpeaker") notifier_->PCSpeaker = on;
    });
  }
  alarms->addSeparator();
  Bind(AddAction(alarms, "media1", "Pliki multimedialne..."), this, &TFMain::ChooseSoundFile);
  // Also on the tool bar and in the tray's menu; enabled while there is something to silence.
  QAction* silence = AddAction(main, "ActSilenceAlarm", "Wycisz alarm");
  silence->setIcon(SilenceIcon());
  silence->setEnabled(false);
  Bind(silence, this, &TFMain::SilenceAlarm);
  // Menu, tray and tool bar share this one action, so a single setEnabled changes all three.
  tray_->AddAction(silence);
  main->addSeparator();
  Bind(AddAction(main, "MenuAlarmsHistory", QString::fromUtf8("Historia alarmów...")), this,
       &TFMain::ShowAlarmHistory);
  main->addSeparator();
  // session_ is still null while the menus are built; the handler reads it at the click.
  Bind(AddAction(main, "LogMeIn1", "Zaloguj"), this, [this] { session_->LoginCommand(); });
  Bind(AddAction(main, "ChangePswd1", QString::fromUtf8("Zmień hasło")), this,
       [this] { session_->ChangePasswordCommand(); });
  // The panel and the options dialog are made at their first use and kept for the run.
  Bind(AddAction(main, "AdminPanel1", "Panel administratora..."), this, [this] {
    // LoginStateChanged already hides the entry from others; the right is tested again here, where
    // the panel is opened.
    if (!session_ || !session_->Administrator()) return;
    // Found because the window is its parent, so no member is needed to remember it.
    auto* panel = findChild<TFAdminPanel*>();
    if (!panel)
      panel = new TFAdminPanel(session_->Users, *session_, *station_->AlarmLog(), *prompts_, this);
    // A panel kept from an earlier use may still hold other prompts, so the current ones are
    // handed over before each run, as for the options dialog below.
    panel->SetPrompts(*prompts_);
    panel->Journal = Journal();
    panel->exec();
  });
  QAction* autoLog = AddAction(main, "ActAutoLog", "Automatyczne logowanie");
  autoLog->setCheckable(true);
  Bind(autoLog, this, [this](bool on) { session_->SetAutoLogging(on); });
  main->addSeparator();
  // Closing the window runs closeEvent, which saves the layouts and stops the station; the entry
  // needs no shutdown of its own.
  Bind(AddAction(main, "Exit", QString::fromUtf8("Wyjście z programu")), this, &QWidget::close);

  QMenu* link = menuBar()->addMenu("Kontroler komunikacji");
  Bind(AddAction(link, "ActControllerEnabled", "Monitorowanie"), this,
       &TFMain::ControllerEnabledExecute);
  QAction* watch = AddAction(link, "ActConnWatch", QString::fromUtf8("Utrzymuj połączenie"));
  watch->setCheckable(true);
  watch->setChecked(true);
  Bind(watch, this, [this](bool) {
    // The click's own state is ignored: the station's setting is flipped and the tick is then set
    // from what the station reports, so the two cannot disagree. Without a station the entry ends
    // unticked.
    if (station_) station_->SetLinkWatch(!station_->LinkWatched());
    Action("ActConnWatch")->setChecked(station_ && station_->LinkWatched());
  });
  link->addSeparator();
  QAction* storageOptions = AddAction(link, "ActControllerOptions", "Opcje...");
  storageOptions->setEnabled(false);  // opened by the rights of whoever logs in
  Bind(storageOptions, this, [this] {
    // The same level 2 that UpdateActionsByRights asks for before it enables the entry.
    if (!session_ || !Controller() || session_->CurrentRights() < 2) return;
    auto* options = findChild<TControlerOptionsDlg*>();
    if (!options) options = new TControlerOptionsDlg(*Controller(), *prompts_, this);
    options->SetPrompts(*prompts_);
    options->exec();
  });
  link->addSeparator();
  Bind(AddAction(link, "ActScanMBus", "Skanuj M-Bus"), this, &TFMain::ScanMBus);
  Bind(AddAction(link, "ActScanOptions", "Opcje skanowania..."), this, &TFMain::ScanOptions);
  link->addSeparator();
  Bind(AddAction(link, "ActCommSettings", "Komunikacja fizyczna..."), this,
       &TFMain::CommunicationSetup);
  link->addSeparator();
  Bind(AddAction(link, "ActCalls", QString::fromUtf8("Połączenia...")), this, &TFMain::Calls);
  link->addSeparator();
  Bind(AddAction(link, "ActMqtt", "Publikacja MQTT..."), this, &TFMain::MqttSettings);
  Bind(AddAction(link, "ActNotify", "Powiadomienia..."), this, &TFMain::NotifySettings);
  link->addSeparator();
  Bind(AddAction(link, "ActErrorLogsForm", QString::fromUtf8("Raport błędów...")), this, [this] {
    controllerLog_->show();
    controllerLog_->raise();
  });

  // Filled with the device tree's own entries once the tree exists.
  viewMenu_ = menuBar()->addMenu("Widok");

  windowsMenu_ = menuBar()->addMenu("Okna");
  Bind(AddAction(windowsMenu_, "Cascade", "&Kaskada"), mdi_, &QMdiArea::cascadeSubWindows);
  Bind(AddAction(windowsMenu_, "TileHorizontal", QString::fromUtf8("Rozłóż poziomo")), this,
       [this] { TileWindows(mdi_, Qt::Horizontal); });
  Bind(AddAction(windowsMenu_, "TileVertical", QString::fromUtf8("Rozłóż pionowo")), this,
       [this] { TileWindows(mdi_, Qt::Vertical); });
  Bind(AddAction(windowsMenu_, "MinimizeAll", "Minimalizuj wszystkie"), this, [this] {
    for (QMdiSubWindow* window : mdi_->subWindowList()) window->showMinimized();
  });
  Bind(AddAction(windowsMenu_, "WindowArrange1", QString::fromUtf8("Rozmieść domyślnie")), this,
       &TFMain::ArrangeWindows);
  windowsMenu_->addSeparator();
  // The open child windows follow the separator, rebuilt each time the menu opens.
  connect(windowsMenu_, &QMenu::aboutToShow, this, [this] {
    const QList<QAction*> all = windowsMenu_->actions();
    // Skips "WindowArrange1" and the separator after it: that action is at index 4, so the window
    // entries begin at 6. A fixed entry added below the separator would be removed at the first
    // opening.
    const int fixed = all.indexOf(Action("WindowArrange1")) + 2;
    // all is a copy of the list, so its indexes stay right while the menu shrinks.
    for (int i = int(all.size()) - 1; i >= fixed; --i) windowsMenu_->removeAction(all[i]);
    const bool any = !mdi_->subWindowList().isEmpty();
    for (const char* name : {"Cascade", "TileHorizontal", "TileVertical", "MinimizeAll"})
      Action(name)->setEnabled(any);
    for (QMdiSubWindow* window : mdi_->subWindowList()) {
      QAction* item = windowsMenu_->addAction(window->windowTitle());
      item->setCheckable(true);
      item->setChecked(window == mdi_->activeSubWindow());
      // The entry holds a plain window pointer. Rebuilding the list at each opening drops the
      // entries of windows closed since the last one.
      connect(item, &QAction::triggered, this,
              [this, window] { mdi_->setActiveSubWindow(window); });
    }
  });

  // Called here to place "Debug" between "Okna" and "Pomoc", since menus appear in the order they
  // are added.
  BuildDebugMenu();

  QMenu* help = menuBar()->addMenu("Pomoc");
  Bind(AddAction(help, "ActAboutForm", "O programie..."), this, [this] { about_->exec(); });
  Bind(AddAction(help, "Serwis1", "Serwis"), this, [this] {
    serviceInfo_->show();
    serviceInfo_->raise();
  });
}

void TFMain::BuildToolBars() {
  QToolBar* viewBar = addToolBar("Widok");
  // QMainWindow tells bars apart by object name when it saves its state, while toolBars_ uses the
  // hint; the two names serve different lookups.
  viewBar->setObjectName("TBView");
  viewBar->setToolTip("Widok");
  viewBar->addAction(Action("ActSilenceAlarm"));
  // RunStartup appends the device list's window actions after this separator.
  viewBar->addSeparator();

  QToolBar* scanBar = addToolBar("Skanowanie");
  scanBar->setObjectName("TBScan");
  scanBar->setToolTip("Skanowanie");
  scanBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  searchAnimation_ = new QLabel(scanBar);
  searchAnimation_->setObjectName("AnimSearch");
  // Wider than the 16-pixel frames and fixed, so the buttons beside it do not shift when the
  // animation starts or is cleared.
  searchAnimation_->setFixedWidth(20);
  scanBar->addWidget(searchAnimation_);
  scanBar->addAction(Action("ActScanMBus"));
  scanBar->addAction(Action("ActScanOptions"));

  QToolBar* controllerBar = addToolBar("Kontroler");
  controllerBar->setObjectName("PController");
  controllerBar->setToolTip("Kontroler");
  auto* panel = new QWidget(controllerBar);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(4, 0, 4, 0);
  row->addWidget(new QLabel(QString::fromUtf8("Obciążenie kontrolera:"), panel));
  stackUsage_ = new QProgressBar(panel);
  stackUsage_->setObjectName("GStackUsage");
  stackUsage_->setRange(0, 50);
  // A new QProgressBar holds a value below its minimum; setting 0 gives ShownLoad() a proper
  // reading before the first report.
  stackUsage_->setValue(0);
  stackUsage_->setFixedWidth(120);
  stackUsage_->setTextVisible(false);
  row->addWidget(stackUsage_);
  row->addSpacing(12);
  row->addWidget(new QLabel("Maksymalny czas do odswiezenia: ", panel));
  updateTime_ = new QLabel("1s ", panel);
  updateTime_->setObjectName("LUpdateTime");
  row->addWidget(updateTime_);
  controllerBar->addWidget(panel);
  // This is also the default BuildToolBarMenu falls back on when Main.cfg has no key for the bar.
  controllerBar->setVisible(false);  // shown once the operator asks for it
  // These keys have to match the hints listed in BuildToolBarMenu and the name RunStartup passes
  // to ToolBar().
  toolBars_ = {{"Widok", viewBar}, {"Skanowanie", scanBar}, {"Kontroler", controllerBar}};
}

// Each tool bar gets a ticked entry in "Paski narzędzi" and in the bars' pop-up menu; its
// visibility lives in ToolBars/<hint>.
void TFMain::BuildToolBarMenu() {
  for (const char* hint : {"Widok", "Skanowanie", "Kontroler"}) {
    // operator[] would insert a null bar for a hint that is not in the map, and the next line
    // would use it.
    QToolBar* bar = toolBars_[hint];
    // A stored key wins; without one the bar keeps its present state. isVisibleTo covers a window
    // that is not on the screen itself, where isVisible is false for every bar.
    bar->setVisible(
        mainCfg_->ReadBool(kToolBars, hint, bar->isVisible() || bar->isVisibleTo(this)));
    QAction* entry = new QAction(hint, this);
    entry->setCheckable(true);
    // isHidden tells the bar's own setting even when the window is not shown, as in a start to the
    // tray; isVisible would leave every tick off there.
    entry->setChecked(!bar->isHidden());
    entry->setEnabled(bar->isEnabledTo(this));  // the window itself is disabled meanwhile
    const QString key = hint;
    // triggered answers only the operator's click, so setting the tick from code writes nothing to
    // Main.cfg.
    connect(entry, &QAction::triggered, this, [this, bar, key](bool on) {
      bar->setVisible(on);
      mainCfg_->WriteBool(kToolBars, key, on);
    });
    // Registered as, for example, "ToolBarWidok". BeginStartup lets this method run once; a second
    // run would double the entries.
    actions_["ToolBar" + key] = entry;
    toolBarMenu_->addAction(entry);
  }
  toolBarMenu_->setEnabled(true);
}

// A right click on a tool bar, on the free part of their area or on the menu bar offers the
// entries of "Paski narzędzi", not Qt's own list: that one hides a bar without writing its key
// and leaves the ticks wrong.
QMenu* TFMain::createPopupMenu() {
  // Before the entries exist there is no pop-up at all, which also keeps Qt's own list away.
  if (toolBarMenu_->actions().isEmpty()) return nullptr;
  auto* popup = new QMenu(this);
  // The pop-up borrows the menu's own actions, so ticks and stored keys stay in step. The caller
  // deletes the pop-up, and the actions live on with the window.
  popup->addActions(toolBarMenu_->actions());
  return popup;
}

// Changes the window and the child windows open now and stores nothing; FontDialog does the
// storing.
void TFMain::ApplyFont(const QFont& font) {
  setFont(font);
  for (QMdiSubWindow* window : mdi_->subWindowList()) window->setFont(font);
}

void TFMain::FontDialog() {
  TFontDlg dialog(font(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  const QFont chosen = dialog.ChosenFont();
  ApplyFont(chosen);
  // Lives to the end of the method and so spans the three writes below.
  const TIniFile::Batch batch(*mainCfg_);
  mainCfg_->WriteString(kFont, "Name", chosen.family());
  mainCfg_->WriteInteger(kFont, "Size", chosen.pointSize());
  mainCfg_->WriteInteger(kFont, "Style",
                         (chosen.bold() ? 1 : 0) | (chosen.italic() ? 2 : 0) |
                             (chosen.underline() ? 4 : 0) | (chosen.strikeOut() ? 8 : 0));
}

// An entry nothing answers to (its dialog does not exist here) is greyed out.
void TFMain::DisableUnboundMenuItems(QMenu* menu) {
  for (QAction* action : menu->actions()) {
    if (QMenu* sub = action->menu()) {
      DisableUnboundMenuItems(sub);
    } else if (!action->isCheckable() && !Bound(action)) {
      action->setEnabled(false);
    }
  }
}

void TFMain::ArrangeWindows() {
  ArrangeDefault(mdi_, deviceListFrame_);
}

int TFMain::ShownLoad() const {
  return stackUsage_->value();
}

QString TFMain::RefreshTimeShown() const {
  return updateTime_->text();
}

bool TFMain::SearchAnimating() const {
  return searchTimer_.isActive();
}

void TFMain::StopSearchAnimation() {
  searchTimer_.stop();
  // Stopping the timer alone would leave the last frame standing on the bar.
  searchAnimation_->clear();
}

void TFMain::ShowLoad(int load) {
  // QProgressBar ignores a value outside its range of 0 to 50, and ShownLoad() then still gives
  // the last one accepted.
  stackUsage_->setValue(load);
}

void TFMain::ShowRefreshTime(const QString& text) {
  updateTime_->setText(text);
}

void TFMain::CommunicationSetup() {
  // RunStartup makes this dialog, so there is none to open before that.
  if (!commDialog_) return;
  commDialog_->Execute();
  UpdateActionsByRights();  // "Połączenia..." follows the kind of link
  RefreshStatus();
}

void TFMain::Calls() {
  // The rights table enables the entry only for a modem link; here it is enough that a controller
  // exists to be passed by reference.
  if (Controller()) callsDialog_->Execute(*Controller());
}

void TFMain::ShowAlarmHistory() {
  ShowAlarmLog(this, *prompts_, mainCfg_.get());
}

}  // namespace scopera
