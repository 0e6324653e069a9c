#include "macro_settings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "devices/device.h"
#include "devices/name_tables.h"
#include "devices/value_input.h"
#include "devicetree/tree_node.h"
#include "integrity/journal.h"
#include "kit/dialog_buttons.h"
#include "link/controller.h"
#include "platform/number_text.h"
#include "settings/settings_window.h"
#include "settings/value_edit.h"

namespace scopera {

namespace {

// The gears of the list, as the station numbers them (the gear names' index): "I" is "I bieg",
// "II" is "II bieg", and "Auto" leaves the gear to the regulator ("Regulator").
struct TGearEntry {
  const char* Caption;
  int Gear;  // -1: no change
};
const TGearEntry kGears[] = {{"bez zmian", -1}, {"I", 1}, {"II", 2}, {"Auto", 0}};

void VisitGroup(const QTreeWidgetItem* group, QList<TKVRDevice*>& devices) {
  for (int i = group->childCount() - 1; i >= 0; --i) {
    const QTreeWidgetItem* child = group->child(i);
    if (TKVRDevice* device = DeviceOf(child))
      devices.append(device);
    else
      VisitGroup(child, devices);
  }
}

}  // namespace

QList<TKVRDevice*> MacroVisitOrder(const QList<QTreeWidgetItem*>& selection) {
  QList<TKVRDevice*> devices;
  for (const QTreeWidgetItem* item : selection) {
    if (!item) continue;
    if (TKVRDevice* device = DeviceOf(item))
      devices.append(device);
    else
      VisitGroup(item, devices);
  }
  return devices;
}

TFMacroSettings::TFMacroSettings(TController& controller, QList<TKVRDevice*> devices,
                                 QWidget* parent)
    : QDialog(parent), controller_(controller), devices_(std::move(devices)) {
  setObjectName("TFMacroSettings");
  setWindowTitle("Ustawienia zbiorowe");
  auto makeEdit = [this](const char* name) {
    auto* edit = new TValueEdit(this);
    edit->setObjectName(name);
    return edit;
  };
  ED_SV1 = makeEdit("ED_SV1");
  ED_SV2 = makeEdit("ED_SV2");
  ED_HUM = makeEdit("ED_HUM");
  CB_GEAR = new QComboBox(this);
  CB_GEAR->setObjectName("CB_GEAR");
  for (const TGearEntry& entry : kGears) CB_GEAR->addItem(entry.Caption);
  CB_GEAR->setCurrentIndex(-1);  // no choice: no change

  auto* fields = new QFormLayout;
  fields->addRow("SV1", ED_SV1);
  fields->addRow("SV2", ED_SV2);
  fields->addRow("Hum", ED_HUM);
  fields->addRow("Gear", CB_GEAR);
  const TDialogButtons buttons = MakeDialogButtons(this);
  B_Apply = buttons.Ok;
  B_Apply->setText("Wykonaj");
  B_Apply->setObjectName("B_Apply");
  B_Cancel = buttons.Cancel;
  connect(B_Apply, &QPushButton::clicked, this, &TFMacroSettings::Apply);
  LayOutFieldsDialog(this, fields, buttons);
}

void TFMacroSettings::Apply() {
  JournalApply();
  for (TKVRDevice* device : devices_) {
    // The dialog ran the event loop: only devices the link still has are written to.
    const auto& known = controller_.Devices;
    const bool present = std::any_of(known.begin(), known.end(),
                                     [device](const auto& d) { return d.get() == device; });
    if (present) Write(*device);
  }
  accept();
}

// One line for what the dialog asks of the group; each device's value follows in a line of its
// own as it is written.
void TFMacroSettings::JournalApply() {
  QStringList asked;
  const std::pair<QLineEdit*, const char*> numbers[] = {
      {ED_SV1, "SV1"}, {ED_SV2, "SV2"}, {ED_HUM, "HUM"}};
  for (const auto& [edit, name] : numbers)
    if (const std::optional<int16_t> tenths = TypedTenths(edit->text()))
      asked << QString(name) + " = " + TenthsText(*tenths);
  const int entry = CB_GEAR->currentIndex();
  if (entry > 0 && entry < int(std::size(kGears))) asked << "GEAR = " + GearName(kGears[entry].Gear);
  if (asked.isEmpty() || !controller_.Journal) return;
  controller_.Journal->Write(TJournalAction::GroupSettings, QString(),
                             asked.join(", ") + QString::fromUtf8("; urządzeń: ") +
                                 QString::number(devices_.size()));
}

void TFMacroSettings::Write(TKVRDevice& device) {
  const std::pair<QLineEdit*, int> numbers[] = {{ED_SV1, kSV1}, {ED_SV2, kSV2}, {ED_HUM, kHUM}};
  for (const auto& [edit, index] : numbers) {
    if (edit->text().isEmpty()) continue;
    const std::optional<int16_t> tenths = TypedTenths(edit->text());
    if (!tenths) continue;  // not a number: this value is left alone
    device.Params[index].Pending = *tenths;
    controller_.WriteSetValue(&device, index);
  }
  const int entry = CB_GEAR->currentIndex();
  if (entry > 0 && entry < int(std::size(kGears))) {
    device.Params[kGEAR].Pending = int16_t(kGears[entry].Gear);
    controller_.WriteSetValue(&device, kGEAR);
  }
  // An open settings window shows what was written, as the next read-back will.
  if (TFSettings* settings = TFSettings::Of(device)) settings->RefreshFromDevice(dcSetValues);
}

void OpenMacroSettings(TController& controller, const QList<QTreeWidgetItem*>& selection,
                       QWidget* parent) {
  TFMacroSettings dialog(controller, MacroVisitOrder(selection), parent);
  dialog.exec();
}

}  // namespace scopera
