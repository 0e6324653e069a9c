// Publishing to an MQTT broker: the publisher starts with the station, hears every device report
// and every recorded sample, and is set up in "Publikacja MQTT...".

#include <QAction>

#include "devices/device.h"
#include "devicetree/device_list.h"
#include "devicetree/tree_node.h"
#include "link/controller.h"
#include "platform/ini_file.h"
#include "platform/operator_prompts.h"
#include "publish/mqtt_dialog.h"
#include "publish/mqtt_publisher.h"
#include "shell/main_window.h"

namespace scopera {

void TFMain::StartPublisher() {
  publisher_ = std::make_unique<TMqttPublisher>(*controller_);
  publisher_->TreeName = [this](const TKVRDevice& device) {
    const TTreeNode* node = deviceList_ ? deviceList_->NodeOf(&device) : nullptr;
    return node ? node->text(0) : device.Name;
  };
  publisher_->Log = [this](const QString& text) {
    if (controller_) controller_->LogError(text);
  };
  controller_->OnSampleRecorded = [this](TKVRDevice* device) {
    if (publisher_) publisher_->SampleRecorded(device);
  };
  publisher_->Apply(LoadMqttSettings(*mainCfg_));
  // Until somebody with the right logs in; logging in and out sets it again.
  Action("ActMqtt")->setEnabled(session_ && session_->CurrentRights() >= 2);
}

TMqttDlg& TFMain::MqttDialog() {
  if (!mqttDialog_) mqttDialog_ = std::make_unique<TMqttDlg>(this);
  return *mqttDialog_;
}

void TFMain::MqttSettings() {
  TMqttDlg& dialog = MqttDialog();
  dialog.SetSettings(publisher_ ? publisher_->Settings() : LoadMqttSettings(*mainCfg_));
  if (dialog.exec() != QDialog::Accepted) return;
  const TMqttSettings settings = dialog.Settings();
  if (!SaveMqttSettings(*mainCfg_, settings))
    prompts_->ShowError(QString::fromUtf8("Nie udało się zapisać ustawień publikacji MQTT."));
  if (publisher_ && settings != publisher_->Settings()) publisher_->Apply(settings);
}

}  // namespace scopera
