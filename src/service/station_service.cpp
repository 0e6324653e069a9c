#include "station_service.h"

#include <QCoreApplication>
#include <csignal>

#include "devices/device.h"
#include "link/controller.h"
#include "link/eth_client.h"
#include "link/rs232.h"
#include "notify/notifications.h"
#include "notify/notify_settings.h"
#include "platform/program_folder.h"
#include "station/tree_file.h"
#include "systemd_notify.h"

namespace scopera {

namespace {
constexpr int kStopRetryMs = 100;
}  // namespace

TStationService::TStationService()
    : prompts_(log_), mainCfg_(LibraryDir() + "Main.cfg"), station_(mainCfg_, prompts_) {
  signals_.OnSignal = [this](int signal) { Signal(signal); };
  if (!signals_.Installed())
    log_.Event(svWarning, "signal handlers not installed: SIGTERM ends the service at once");
  connect(&watchdog_, &QTimer::timeout, this, &TStationService::WatchdogTick);
}

TStationService::~TStationService() {
  signals_.OnSignal = nullptr;
  station_.RemoveListener(this);
  if (notifications_) station_.RemoveListener(notifications_.get());
}

// The desktop's start-up steps, in their order, without what only a window needs.
void TStationService::Start() {
  log_.BeginSession();
  station_.AddListener(this);
  TController& controller =
      station_.CreateController(std::make_unique<TComm>(), std::make_unique<TEthClient>());
  controller.ErrorLog = &log_;
  StartNotifications();
  station_.OpenLink();
  const int devices = station_.LoadTree(LibraryDir() + "tree.dtf");
  if (mainCfg_.ReadBool("ScanMBus", "Autoscan", false))
    station_.ScanBus(mainCfg_.ReadInteger("ScanMBus", "StartAddr", 1),
                     mainCfg_.ReadInteger("ScanMBus", "StopAddr", 254));
  station_.ApplyStoredSettings();
  station_.VerifyDataFiles();
  station_.ReportStarted();
  log_.Event(svNotice, QString("Station started in %1: %2 devices of tree.dtf, link %3")
                           .arg(ProgramFolder())
                           .arg(devices)
                           .arg(controller.Active ? "up" : "down"));
  systemd_notify::Ready(StatusText());
  // Three pings within the time the unit allows, so that one late tick is no death.
  if (const int limit = systemd_notify::WatchdogMs(); limit > 0) {
    watchdog_.start(std::max(limit / 3, 1));
    WatchdogTick();
  }
}

void TStationService::Signal(int signal) {
  if (signal == SIGHUP) {
    log_.Reopen();
    log_.Event(svNotice, "SIGHUP: logs reopened, nothing else reloaded");
    return;
  }
  Stop(TShutdownSignals::Name(signal));
}

void TStationService::Stop(const QString& why) {
  if (!stopRequested_) log_.Event(svNotice, why + ": the station closes");
  stopRequested_ = true;
  if (station_.Stopping()) return;
  // A wait of the link runs further down the stack: the link goes down, and the stop follows
  // once the wait has returned.
  if (!station_.PrepareStop()) {
    QTimer::singleShot(kStopRetryMs, this, [this, why] { Stop(why); });
    return;
  }
  systemd_notify::Stopping();
  watchdog_.stop();
  // Whatever stops the service, it is the system's doing.
  if (notifications_) notifications_->StopSignal = why;
  station_.Stop();
  log_.Event(svNotice, "Station stopped");
  QCoreApplication::exit(0);
}

// One of the station's listeners, on the controller the station has just made; a device's
// groups are those tree.dtf gives it, as the desktop's tree shows them.
void TStationService::StartNotifications() {
  groups_ = TreeGroupPaths(ReadTreeFile(LibraryDir() + "tree.dtf"));
  notifications_ = std::make_unique<TNotifications>(*station_.Controller());
  notifications_->TreeName = [this](const TKVRDevice& device) { return station_.NameOf(device); };
  notifications_->GroupOf = [this](const TKVRDevice& device) {
    const auto group = groups_.find(device.Address);
    return group != groups_.end() ? group->second : QString();
  };
  notifications_->Log = [this](const QString& text) { log_.Event(svWarning, text); };
  notifications_->Apply(LoadNotifySettings(mainCfg_));
  station_.AddListener(notifications_.get());
}

void TStationService::WatchdogTick() {
  if (station_.CycleTurned()) systemd_notify::Alive();
}

void TStationService::AlarmEvent(TKVRDevice& device, TChangeFlags flags, bool, bool) {
  // Unanswered polls have their time-out reports already.
  if (!(flags & dcAlarmCode)) return;
  const uint32_t word = device.Sample.AlarmWord;
  log_.Event(word ? svWarning : svNotice,
             QString("Device %1 (%2): alarm word %3")
                 .arg(device.Address)
                 .arg(station_.NameOf(device))
                 .arg(QString::number(word, 16).toUpper().rightJustified(8, '0').prepend("0x")));
  systemd_notify::Status(StatusText());
}

void TStationService::LinkChanged(bool active) {
  // Taken down by the stop, the link going is news, not a fault.
  log_.Event(active || station_.Stopping() ? svNotice : svWarning,
             active ? "Link up" : "Link down");
  systemd_notify::Status(StatusText());
}

QString TStationService::StatusText() const {
  const TController* controller = station_.Controller();
  if (!controller) return "stopping";
  return QString("link %1, %2 devices%3")
      .arg(controller->Active ? "up" : "down")
      .arg(controller->DeviceCount())
      .arg(station_.AnyAlarm() ? ", alarm" : "");
}

}  // namespace scopera
