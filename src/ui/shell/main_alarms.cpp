// Device reports, the alarm notification's options, and the scan of the bus.

#include <QAction>
#include <QMdiSubWindow>

#include "alarms/alarm_notifier.h"
#include "alarms/media_files_dialog.h"
#include "commsetup/scan_dialog.h"
#include "devices/device.h"
#include "devices/device_journal.h"
#include "devicetree/device_list.h"
#include "integrity/journal.h"
#include "link/controller.h"
#include "platform/ini_file.h"
#include "settings/settings_window.h"
#include "shell/chart_wiring.h"
#include "shell/main_window.h"
#include "station/station.h"

namespace scopera {

namespace {
// Every device's share in the alarm as it stands.
TAlarmParts AlarmParts(const TController& controller) {
  // Stays empty when no device has an alarm word or is silent; a device with both gives one entry
  // carrying both.
  TAlarmParts parts;
  for (const auto& d : controller.Devices)
    if (d->Sample.AlarmWord != 0 || d->NoAnswer)
      parts.push_back({d->Address, d->Sample.AlarmWord, d->NoAnswer});
  return parts;
}
}  // namespace

void TFMain::DeviceUpdated(TKVRDevice* device, TChangeFlags flags) {
  if (station_) station_->DeviceUpdated(device, flags);
}

// Spreads one device's report to the windows that show it. The device list and the settings window
// may be absent and are then skipped.
void TFMain::DeviceReported(TKVRDevice& device, TChangeFlags flags) {
  // Before the notification: a new alarm ends a silence and sounds.
  if (notifier_->Silenced()) notifier_->FollowAlarms(AlarmParts(*Controller()));
  if (deviceList_) deviceList_->UpdateDeviceNode(&device, flags);
  if (TFSettings* settings = TFSettings::Of(device)) settings->RefreshFromDevice(flags);
  if (deviceList_) UpdateChartWindows(*deviceList_, device, flags);
  if ((flags & dcNoAnswer) && deviceList_) deviceList_->MarkNoAnswer(&device);
}

// The notification stays on while any device is still in alarm, not only the one that reported
// last.
void TFMain::AlarmEvent(TKVRDevice&, TChangeFlags, bool anyAlarm, bool) {
  // anyAlarm covers all devices, so one device returning to normal does not end the notification
  // while another is still in alarm.
  notifier_->NotifyAlarm(anyAlarm);
}

bool TFMain::AlarmActive() const { return notifier_->Active(); }

void TFMain::UpdateSilenceAction() {
  QAction* silence = Action("ActSilenceAlarm");
  // Silencing needs an active notification not yet silenced and a session whose rights are not
  // negative.
  silence->setEnabled(notifier_->Active() && !notifier_->Silenced() && session_ &&
                      session_->CurrentRights() >= 0);
}

void TFMain::SilenceAlarm() {
  // The action's state is brought up to date first, because the next line uses it as the
  // permission check.
  UpdateSilenceAction();
  if (!Action("ActSilenceAlarm")->isEnabled() || !Controller()) return;
  // When the notifier does not accept the silence, nothing goes to the journal.
  if (!notifier_->Silence(AlarmParts(*Controller()))) return;
  // What was silenced, device by device.
  QStringList silenced;
  for (const auto& d : Controller()->Devices) {
    QStringList what;
    // Written as at least four upper-case hex digits: a word of 42 reads 002A.
    if (d->Sample.AlarmWord != 0)
      what << "kod alarmu " + QString::number(d->Sample.AlarmWord, 16).toUpper().rightJustified(4, '0');
    if (d->NoAnswer) what << "brak odpowiedzi";
    if (!what.isEmpty()) silenced << JournalDevice(*d) + ": " + what.join(", ");
  }
  Journal()->Write(TJournalAction::Silence, QString(), silenced.join("; "));
}

void TFMain::ChooseSoundFile() {
  mediaDialog_->SetSirenFile(notifier_->SoundFile());
  if (mediaDialog_->exec() != QDialog::Accepted) return;
  const QString path = mediaDialog_->SirenFile();
  // Stored before the file is tried, so the choice stays in the configuration even if it cannot be
  // opened.
  mainCfg_->WriteString("Media", "AlarmWav", path);
  QAction* wave = Action("OptWave");
  const bool opened = notifier_->SetSoundFile(path);
  wave->setEnabled(opened);
  // An empty path leaves the check mark as it was; otherwise the mark follows whether the file
  // opened.
  if (!path.isEmpty()) wave->setChecked(opened);
}

void TFMain::ScanMBus() {
  if (!Controller()) return;
  station_->ScanBus(scanDialog_->StartAddress(), scanDialog_->StopAddress());
  // Checked after ScanBus, so the search timer starts only if the controller is active by then.
  if (Controller()->Active) searchTimer_.start();
  RefreshStatus();
}

void TFMain::ScanOptions() {
  if (scanDialog_->exec() != QDialog::Accepted) return;
  // Lives to the end of the function and so spans all three writes; a cancelled dialog returns
  // before it and writes nothing.
  const TIniFile::Batch batch(*mainCfg_);
  mainCfg_->WriteInteger("ScanMBus", "StartAddr", scanDialog_->StartAddress());
  mainCfg_->WriteInteger("ScanMBus", "StopAddr", scanDialog_->StopAddress());
  mainCfg_->WriteBool("ScanMBus", "Autoscan", scanDialog_->AutoScan());
}

}  // namespace scopera
