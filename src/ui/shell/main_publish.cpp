// Publishing to an MQTT broker: the station's publisher starts with it and hears every device
// report and every recorded sample; "Publikacja MQTT..." sets it up.

#include <QAction>

#include "platform/ini_file.h"
#include "platform/operator_prompts.h"
#include "publish/mqtt_dialog.h"
#include "publish/mqtt_publisher.h"
#include "shell/main_window.h"
#include "station/station.h"

namespace scopera {

TMqttPublisher* TFMain::Publisher() const {
  return station_ ? station_->Publisher() : nullptr;
}

TMqttDlg& TFMain::MqttDialog() {
  if (!mqttDialog_) mqttDialog_ = std::make_unique<TMqttDlg>(this);
  return *mqttDialog_;
}

void TFMain::MqttSettings() {
  TMqttDlg& dialog = MqttDialog();
  TMqttPublisher* publisher = Publisher();
  dialog.SetSettings(publisher ? publisher->Settings() : LoadMqttSettings(*mainCfg_));
  if (dialog.exec() != QDialog::Accepted) return;
  const TMqttSettings settings = dialog.Settings();
  if (!SaveMqttSettings(*mainCfg_, settings))
    prompts_->ShowError(QString::fromUtf8("Nie udało się zapisać ustawień publikacji MQTT."));
  publisher = Publisher();  // the dialog ran the event loop
  if (publisher && settings != publisher->Settings()) publisher->Apply(settings);
}

}  // namespace scopera
