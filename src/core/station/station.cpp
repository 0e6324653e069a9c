/*
 * Owns the controller, its logs and the publisher, and passes on what the controller reports.
 * CreateController comes first, since OpenLink and ApplyStoredSettings use the controller without
 * a check. OpenLink then loads the configuration, starts the publisher and connects, with a timer
 * to reconnect a lost link. Each device report goes to the listeners, then to the publisher, and
 * on to the alarm log if it concerns an alarm or a missing answer. Stop takes all this down in an
 * order that keeps the controller alive until its users are finished.
 */
#include "station.h"

#include <algorithm>

#include "alarms/alarm_log.h"
#include "devices/device.h"
#include "integrity/checksums.h"
#include "integrity/event_history.h"
#include "integrity/journal.h"
#include "link/controller.h"
#include "link/gateway_client.h"
#include "link/serial_port.h"
#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "publish/mqtt_publisher.h"
#include "publish/mqtt_settings.h"
#include "station/station_listener.h"
#include "station/tree_file.h"
#include "users/session_guard.h"

namespace scopera {

TStation::TStation(TIniFile& mainCfg, TOperatorPrompts& prompts, TSessionGuard* session,
                   QObject* parent)
    : QObject(parent),
      cfg_(mainCfg),
      prompts_(prompts),
      session_(session),
      firstRun_(std::make_unique<TFirstRun>()) {
  linkWatch_.setInterval(kLinkWatchMs);
  connect(&linkWatch_, &QTimer::timeout, this, &TStation::LinkWatchTick);
}

// The publisher reads the controller's devices, so it goes first.
TStation::~TStation() {
  publisher_.reset();
  controller_.reset();
}

template <typename Call>
void TStation::Tell(Call call) {
  // A listener may add or remove listeners while it is told.
  const std::vector<TStationListener*> listeners = listeners_;
  // The loop runs over a copy but checks the live list before each call: a listener removed by an
  // earlier one is skipped, as it may no longer exist, and one just added is first told next time.
  for (TStationListener* listener : listeners)
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
      call(*listener);
}

void TStation::AddListener(TStationListener* listener) {
  // A listener added twice is kept once, so it is not told twice.
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void TStation::RemoveListener(TStationListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

TController& TStation::CreateController(std::unique_ptr<TSerialPort> comm,
                                        std::unique_ptr<TGatewayClient> client) {
  alarmLog_ = std::make_unique<TAlarmLog>(session_);
  journal_ = std::make_unique<TJournal>(session_);
  journal_->OnWriteFailed = [this](const QString& error) {
    // The journal stays when Stop frees the controller, so the pointer is checked at each call.
    if (controller_) controller_->LogError("Journal line not written: " + error);
  };
  controller_ = std::make_unique<TController>(cfg_, std::move(comm), std::move(client));
  controller_->SampleFolder = ProgramFolder() + "Monitoring/";
  controller_->NoMonitoringData = NoMonitoringData;
  controller_->Prompts = &prompts_;
  controller_->Session = session_;
  // The controller gets plain pointers to the two logs, which this object owns and must keep for
  // as long as the controller lives.
  controller_->AlarmRecords = alarmLog_.get();
  controller_->Journal = journal_.get();
  controller_->Shell = this;
  controller_->OnStateChange = [this](int state) { LinkStateChanged(state); };
  controller_->OnDeviceUpdate = [this](TKVRDevice* device, TChangeFlags flags) {
    DeviceUpdated(device, flags);
  };
  return *controller_;
}

void TStation::OpenLink() {
  controller_->LoadConfig();
  // Before Connect, so that the publisher is there for the first device reports.
  StartPublisher();
  controller_->Connect();
  SetLinkWatch(true);
}

void TStation::StartPublisher() {
  publisher_ = std::make_unique<TMqttPublisher>(*controller_);
  publisher_->TreeName = [this](const TKVRDevice& device) { return NameOf(device); };
  publisher_->Log = [this](const QString& text) {
    if (controller_) controller_->LogError(text);
  };
  controller_->OnSampleRecorded = [this](TKVRDevice* device) {
    // Stop frees the publisher before the controller, so this hook can outlive it.
    if (publisher_) publisher_->SampleRecorded(device);
  };
  // Last, because Apply may start publishing and needs the name and log hooks set by then.
  publisher_->Apply(LoadMqttSettings(cfg_));
}

QString TStation::NameOf(const TKVRDevice& device) const {
  // The hook has the first say, then the name read by LoadTree, then the device's own name.
  if (DeviceName) return DeviceName(device);
  const auto named = treeNames_.find(device.Address);
  return named != treeNames_.end() ? named->second : device.Name;
}

int TStation::LoadTree(const QString& path) {
  int devices = 0;
  for (const TTreeEntry& entry : ReadTreeFile(path)) {
    if (!entry.IsDevice) continue;
    // An entry for which no device comes back is neither named nor counted.
    if (TKVRDevice* device = AddTreeDevice(*controller_, entry, path)) {
      treeNames_[device->Address] = entry.Name;
      ++devices;
    }
  }
  return devices;
}

void TStation::ScanBus(int first, int last) {
  if (!controller_) return;
  // Both ends are included, and a first above last queues nothing. The requests are queued before
  // the link is opened, so they are waiting when it comes up.
  for (int address = first; address <= last; ++address) controller_->QueueIdentify(address);
  if (!controller_->Active) controller_->Connect();
}

void TStation::ApplyStoredSettings() {
  alarmLog_->AlarmLogEnabled = cfg_.ReadBool("Alarm", "AlarmLog", true);
  controller_->SetSavePeriod(cfg_.ReadFloat("System", "SavePeriod", 10 * kOneSecond));
  controller_->SetFileSize(cfg_.ReadInteger("System", "FileSize", 10485760));
}

void TStation::VerifyDataFiles() {
  const TGuardedFiles files = GuardedFiles();
  TJournal::AdoptGuard();  // a station from before the journal
  // On a first run there are no sums to compare with, so they are stored before the check below.
  if (firstRun_->Check())
    for (const auto& [path, name] : files) StoreChecksum(name, path);
  for (const auto& [path, name] : files) {
    if (!VerifyChecksum(name, path)) {
      RecordEvent("Niepoprawny plik :" + path);
      // The new sum replaces the old one, so a changed file is recorded once and not at every
      // start.
      StoreChecksum(name, path);
    }
  }
}

void TStation::ReportStarted() {
  Tell([](TStationListener& listener) { listener.StationStarted(); });
}

bool TStation::PrepareStop() {
  // True means that no link wait is under way and the stop can go on. Otherwise the watch is
  // turned off and the link is told to disconnect, and the caller gets false.
  if (!controller_ || !controller_->InLinkWait()) return true;
  SetLinkWatch(false);
  controller_->Disconnect();  // no further request once the wait has returned
  return false;
}

void TStation::Stop() {
  // The waits below run events, so Stop can be called again from inside itself.
  if (stopping_) return;
  stopping_ = true;
  // A reconnect by the watch while the link is taken down would only start it again.
  SetLinkWatch(false);
  // Told first, while the controller and its devices still exist.
  Tell([](TStationListener& listener) { listener.StationStopping(); });
  if (!controller_) return;
  controller_->Disconnect();
  // The publisher is stopped only once the link is idle, so that the last reports still reach it.
  PumpUntil([this] { return !controller_->IsBusy(); }, -1);
  if (publisher_) publisher_->Stop();  // sends what waits and "offline"
  publisher_.reset();
  controller_.reset();
}

void TStation::DeviceUpdated(TKVRDevice* device, TChangeFlags flags) {
  if (!flags || !device) return;
  Tell([&](TStationListener& listener) { listener.DeviceReported(*device, flags); });
  if (publisher_) publisher_->DeviceUpdated(device, flags);
  // The alarm log and AlarmEvent are only for a change of alarm code or a missing answer; other
  // reports end here.
  if (!(flags & (dcAlarmCode | dcNoAnswer))) return;
  // A disk that refuses the records is told once in the controller log, and again only after
  // it has taken one.
  const bool written = alarmLog_->AppendAlarmRecord(*device);
  if (!written && !alarmRecordFailed_)
    controller_->LogError("Alarm record not written to Alarm.log / data.dsh");
  // For the results failed, failed, written, failed, the controller log gets a line at the first
  // and the fourth.
  alarmRecordFailed_ = !written;
  const bool anyAlarm = AnyAlarm();
  Tell([&](TStationListener& listener) { listener.AlarmEvent(*device, flags, anyAlarm, written); });
}

// A quiet device must not silence another's alarm: every device counts, not only the one that
// reported last.
bool TStation::AnyAlarm() const {
  if (!controller_) return false;
  return std::any_of(controller_->Devices.begin(), controller_->Devices.end(),
                     [](const auto& device) { return device->Sample.AlarmWord != 0; });
}

void TStation::SetLinkWatch(bool on) {
  if (!on)
    linkWatch_.stop();
  else if (!linkWatch_.isActive() && !stopping_)
    linkWatch_.start();
}

void TStation::LinkWatchTick() {
  if (controller_ && !controller_->Active && !stopping_) controller_->Connect();
}

bool TStation::CycleTurned() {
  // Without an active link no turn is expected, so this counts as turned. Otherwise the count is
  // compared with the one from the previous call: a second call within the same turn gives false,
  // so two callers would disturb each other.
  if (!controller_ || !controller_->Active) return true;
  const uint64_t turns = controller_->CycleTurns();
  const bool turned = turns != lastTurns_;
  lastTurns_ = turns;
  return turned;
}

void TStation::LinkStateChanged(int state) {
  // Only state 1 is active; listeners see every other state as a link that is down.
  const bool active = state == 1;
  Tell([active](TStationListener& listener) { listener.LinkChanged(active); });
}

}  // namespace scopera
