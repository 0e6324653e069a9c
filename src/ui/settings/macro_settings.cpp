#include "macro_settings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "devices/device.h"
#include "devices/device_journal.h"
#include "devices/name_tables.h"
#include "devices/value_input.h"
#include "devicetree/tree_node.h"
#include "integrity/journal.h"
#include "kit/dialog_buttons.h"
#include "link/controller.h"
#include "platform/number_text.h"
#include "platform/operator_prompts.h"
#include "settings/settings_window.h"
#include "settings/value_edit.h"

namespace scopera {

namespace {

// The gears of the list go to the controller as 0, 1 and 2 ("I", "II", "Auto"): the entry's
// position minus one. The station keeps GEAR one above the controller's number, so that is what
// Pending holds; the journal names the entry as the operator chose it.
struct TGearEntry {
  const char* Caption;
  int Gear;             // as the station keeps it; -1: no change
  const char* Journal;  // the name the journal gives it
};
const TGearEntry kGears[] = {
    {"bez zmian", -1, ""}, {"I", 1, "I bieg"}, {"II", 2, "II bieg"}, {"Auto", 3, "Auto"}};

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
  refused_.clear();
  for (TKVRDevice* device : devices_) {
    // The dialog ran the event loop: only devices the link still has are written to.
    const auto& known = controller_.Devices;
    const bool present = std::any_of(known.begin(), known.end(),
                                     [device](const auto& d) { return d.get() == device; });
    if (present) Write(*device);
  }
  accept();
  TellRefused();
}

// One paragraph per value some device's range refused, naming those devices; the others got it.
void TFMacroSettings::TellRefused() {
  if (refused_.empty() || !controller_.Prompts) return;
  std::stable_sort(refused_.begin(), refused_.end(),
                   [](const TRefusal& a, const TRefusal& b) { return a.Row < b.Row; });
  QStringList paragraphs;
  for (const TRefusal& refusal : refused_)
    paragraphs << QString::fromUtf8(
                      "Wartość %1 jest poza zakresem i nie została wysłana do: %2.\r\n%3")
                      .arg(refusal.Name, refusal.Devices.join(", "), refusal.Range);
  controller_.Prompts->ShowWarning(paragraphs.join("\r\n\r\n"));
}

// One line for what the dialog asks of the group; each device's value follows in a line of its
// own as it is written.
void TFMacroSettings::JournalApply() {
  QStringList asked;
  const std::pair<QLineEdit*, const char*> numbers[] = {
      {ED_SV1, "SV1"}, {ED_SV2, "SV2"}, {ED_HUM, "HUM"}};
  for (const auto& [edit, name] : numbers)
    if (const std::optional<double> tenths = TypedTenthsAnySize(edit->text()))
      asked << QString(name) + " = " + FixedText(*tenths / 10);
  const int entry = CB_GEAR->currentIndex();
  if (entry > 0 && entry < int(std::size(kGears)))
    asked << "GEAR = " + QString::fromUtf8(kGears[entry].Journal);
  if (asked.isEmpty() || !controller_.Journal) return;
  controller_.Journal->Write(TJournalAction::GroupSettings, QString(),
                             asked.join(", ") + QString::fromUtf8("; urządzeń: ") +
                                 QString::number(devices_.size()));
}

void TFMacroSettings::Write(TKVRDevice& device) {
  const std::pair<QLineEdit*, int> numbers[] = {{ED_SV1, kSV1}, {ED_SV2, kSV2}, {ED_HUM, kHUM}};
  for (const auto& [edit, index] : numbers) {
    if (edit->text().isEmpty()) continue;
    const std::optional<double> tenths = TypedTenthsAnySize(edit->text());
    if (!tenths) continue;  // not a number: this value is left alone
    TParamReg& param = device.Params[index];
    if (!InSetValueRange(param, *tenths)) {
      NoteRefused(device, index);
      continue;
    }
    param.Pending = int16_t(*tenths);
    controller_.WriteSetValue(&device, index);
  }
  const int entry = CB_GEAR->currentIndex();
  if (entry > 0 && entry < int(std::size(kGears))) {
    device.Params[kGEAR].Pending = int16_t(kGears[entry].Gear);
    controller_.WriteSetValue(&device, kGEAR, QString::fromUtf8(kGears[entry].Journal));
  }
  // An open settings window shows what was written, as the next read-back will.
  if (TFSettings* settings = TFSettings::Of(device)) settings->RefreshFromDevice(dcSetValues);
}

void TFMacroSettings::NoteRefused(const TKVRDevice& device, int index) {
  const TParamReg& param = device.Params[index];
  const QString name = SetValueName(index, param);
  const QString range = AllowedRangeText(index, param);
  auto same = std::find_if(refused_.begin(), refused_.end(),
                           [&](const TRefusal& r) { return r.Name == name && r.Range == range; });
  const int row = index == kSV1 ? 0 : index == kSV2 ? 1 : 2;
  if (same == refused_.end())
    same = refused_.insert(refused_.end(), TRefusal{row, name, range, {}});
  same->Devices << JournalDevice(device);
}

void OpenMacroSettings(TController& controller, const QList<QTreeWidgetItem*>& selection,
                       QWidget* parent) {
  TFMacroSettings dialog(controller, MacroVisitOrder(selection), parent);
  dialog.exec();
}

}  // namespace scopera
