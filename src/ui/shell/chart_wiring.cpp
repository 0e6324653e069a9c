/*
 * Connects the chart and table windows to the device list. WireChartWindows installs two factories
 * there; each builds its window, gives it callbacks that reach the other kind through the list,
 * and leaves the framing to ShowChild. UpdateChartWindows later looks the windows up in the same
 * list and passes the change flags on.
 */
#include "chart_wiring.h"

#include <QMdiSubWindow>

#include "charts/chart_output.h"
#include "charts/monitor_window.h"
#include "charts/table_window.h"
#include "devicetree/device_list.h"
#include "kit/layout.h"
#include "platform/program_folder.h"
#include "shell/main_window.h"

namespace scopera {

namespace {

// The window's designed size holds until a stored layout says otherwise.
void ShowChild(TFMain& main, QWidget* content) {
  // Read before AddChild, since putting the widget into a frame can change its size.
  const QSize designed = content->size();
  QMdiSubWindow* frame = main.AddChild(content);
  frame->resize(designed);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  LoadLayout(main.MainCfg(), frame);
  SaveLayoutOnClose(main.MainCfg(), frame);
  frame->show();
}

}  // namespace

// The factories and callbacks hold main and list by reference, so both must outlive any call to
// them.
void WireChartWindows(TFMain& main, TFDeviceList& list) {
  list.CreateMonitorForm = [&main, &list](TKVRDevice& device) -> QWidget* {
    auto* chart =
        new TFMonitor(device, main.Images().IOMon.mid(0, 3), LibraryDir() + "monitoring.cfg");
    chart->setFont(main.font());
    chart->OpenTable = [&list](TKVRDevice& d, int firstRecord) {
      // The cast yields nullptr when no table came back, and the jump to the record is then
      // skipped.
      if (auto* table = qobject_cast<TFTable*>(list.ShowDeviceForm(d, TFDeviceList::fkTable)))
        table->ShowFromRecord(firstRecord);
    };
    chart->Output().ExportRange = [&list](TKVRDevice& d, const QDateTime& from,
                                          const QDateTime& to) { list.ExportPeriod(d, from, to); };
    chart->Output().Prompts = &list.Prompts();
    ShowChild(main, chart);
    return chart;
  };
  list.CreateTableForm = [&main, &list](TKVRDevice& device) -> QWidget* {
    auto* table = new TFTable(device, main.font());
    table->OpenMonitor = [&list](TKVRDevice& d, TDateTime start, TDateTime end) {
      auto* chart = qobject_cast<TFMonitor*>(list.ShowDeviceForm(d, TFDeviceList::fkMonitor));
      // An end of 0 opens the chart without moving it to a period.
      if (chart && end > 0) chart->ShowSamples(start, end);
    };
    ShowChild(main, table);
    return table;
  };
  list.ValidateMenu();
}

void UpdateChartWindows(TFDeviceList& list, const TKVRDevice& device, TChangeFlags flags) {
  if (!(flags & (dcPassDone | dcNoAnswer))) return;
  if (auto* chart = qobject_cast<TFMonitor*>(list.DeviceForm(device, TFDeviceList::fkMonitor)))
    chart->UpdateFromDevice(flags);
  // A device that stopped answering concerns the chart alone; the table waits for a completed
  // pass.
  if (!(flags & dcPassDone)) return;
  if (auto* table = qobject_cast<TFTable*>(list.DeviceForm(device, TFDeviceList::fkTable)))
    table->UpdateTable(flags);
}

}  // namespace scopera
