// Device reports, the alarm notification's options, and the scan of the bus.

#include <QAction>
#include <QMdiSubWindow>

#include "alarms/alarm_log.h"
#include "alarms/alarm_notifier.h"
#include "alarms/media_files_dialog.h"
#include "commsetup/scan_dialog.h"
#include "devices/device.h"
#include "devices/device_journal.h"
#include "devicetree/device_list.h"
#include "integrity/journal.h"
#include "link/controller.h"
#include "notify/notifications.h"
#include "platform/ini_file.h"
#include "publish/mqtt_publisher.h"
#include "settings/settings_window.h"
#include "shell/chart_wiring.h"
#include "shell/main_window.h"

namespace scopera {

namespace {
// Every device's share in the alarm as it stands.
TAlarmParts AlarmParts(const TController& controller) {
  TAlarmParts parts;
  for (const auto& d : controller.Devices)
    if (d->Sample.AlarmWord != 0 || d->NoAnswer)
      parts.push_back({d->Address, d->Sample.AlarmWord, d->NoAnswer});
  return parts;
}
}  // namespace

void TFMain::DeviceUpdated(TKVRDevice* device, TChangeFlags flags) {
  if (!flags) return;
  // Before the notification below: a new alarm ends a silence and sounds.
  if (notifier_->Silenced()) notifier_->FollowAlarms(AlarmParts(*controller_));
  if (deviceList_) deviceList_->UpdateDeviceNode(device, flags);
  if (TFSettings* settings = device ? TFSettings::Of(*device) : nullptr)
    settings->RefreshFromDevice(flags);
  if (deviceList_) UpdateChartWindows(*deviceList_, *device, flags);
  if ((flags & dcNoAnswer) && deviceList_) deviceList_->MarkNoAnswer(device);
  if (publisher_) publisher_->DeviceUpdated(device, flags);
  if (notifications_) notifications_->DeviceReported(device, flags);
  if (flags & (dcAlarmCode | dcNoAnswer)) {
    // A disk that refuses the records is told once in the controller log, and again only
    // after it has taken one.
    const bool written = alarmLog_->AppendAlarmRecord(*device);
    if (!written && !alarmRecordFailed_)
      controller_->LogError("Alarm record not written to Alarm.log / data.dsh");
    alarmRecordFailed_ = !written;
    // The notification stays on while any device is still in alarm, not only the one that
    // reported last: a quiet device must not silence another's alarm.
    bool anyAlarm = false;
    for (const auto& d : controller_->Devices) anyAlarm = anyAlarm || d->Sample.AlarmWord != 0;
    notifier_->NotifyAlarm(anyAlarm);
  }
}

bool TFMain::AlarmActive() const { return notifier_->Active(); }

void TFMain::UpdateSilenceAction() {
  QAction* silence = Action("ActSilenceAlarm");
  silence->setEnabled(notifier_->Active() && !notifier_->Silenced() && session_ &&
                      session_->CurrentRights() >= 0);
}

void TFMain::SilenceAlarm() {
  UpdateSilenceAction();
  if (!Action("ActSilenceAlarm")->isEnabled() || !controller_) return;
  if (!notifier_->Silence(AlarmParts(*controller_))) return;
  // What was silenced, device by device.
  QStringList silenced;
  for (const auto& d : controller_->Devices) {
    QStringList what;
    if (d->Sample.AlarmWord != 0)
      what << "kod alarmu " + QString::number(d->Sample.AlarmWord, 16).toUpper().rightJustified(4, '0');
    if (d->NoAnswer) what << "brak odpowiedzi";
    if (!what.isEmpty()) silenced << JournalDevice(*d) + ": " + what.join(", ");
  }
  journal_->Write(TJournalAction::Silence, QString(), silenced.join("; "));
}

void TFMain::ChooseSoundFile() {
  mediaDialog_->SetSirenFile(notifier_->SoundFile());
  if (mediaDialog_->exec() != QDialog::Accepted) return;
  const QString path = mediaDialog_->SirenFile();
  mainCfg_->WriteString("Media", "AlarmWav", path);
  QAction* wave = Action("OptWave");
  const bool opened = notifier_->SetSoundFile(path);
  wave->setEnabled(opened);
  if (!path.isEmpty()) wave->setChecked(opened);
}

// Every address of the range gets an identification request; the answers create the devices.
void TFMain::ScanMBus() {
  if (!controller_) return;
  for (int address = scanDialog_->StartAddress(); address <= scanDialog_->StopAddress(); ++address)
    controller_->QueueIdentify(address);
  if (!controller_->Active) controller_->Connect();
  if (controller_->Active) searchTimer_.start();
  RefreshStatus();
}

void TFMain::ScanOptions() {
  if (scanDialog_->exec() != QDialog::Accepted) return;
  const TIniFile::Batch batch(*mainCfg_);
  mainCfg_->WriteInteger("ScanMBus", "StartAddr", scanDialog_->StartAddress());
  mainCfg_->WriteInteger("ScanMBus", "StopAddr", scanDialog_->StopAddress());
  mainCfg_->WriteBool("ScanMBus", "Autoscan", scanDialog_->AutoScan());
}

}  // namespace scopera
