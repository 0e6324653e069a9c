// The station's way to the chart and table windows: the tree's entries and the "Widok" menu and
// tool bar open them as child windows, one of each per device; DeviceUpdated reaches them; each
// opens the other without a second copy.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "charts/alarm_tree.h"
#include "charts/monitor_window.h"
#include "charts/table_window.h"
#include "devices/device.h"
#include "devicetree/device_list.h"
#include "devicetree/device_tree_view.h"
#include "devicetree/tree_node.h"
#include "link/controller.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "shell/main_window.h"
#include "support/fakes.h"
#include "support/temp_home.h"

namespace scopera {
namespace {

// Starts the whole main window on a temporary home holding one device and its stored samples, and
// checks how the chart and table windows open, receive device changes and close. SetUp leaves the
// device's node selected and the menus validated, so that a test can trigger the list's actions at
// once. Windows() then finds what those actions opened in the MDI area. The files and the
// environment variable have to be in place before TFMain is made and started, and TearDown
// destroys it before the variable goes.
class ChartWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("SCOPERA_FAST_START", "1");
    home.WriteFile("Library/tree.dtf",
                   "[0]\r\nParent=-1\r\nName=Hala\r\nAddress=5\r\nDeviceID=23\r\nVersion=23\r\n"
                   "InB=4\r\nInX=2\r\nInE=6\r\nOutQ=3\r\nOutP=2\r\nOutY=1\r\n");
    std::vector<TSampleRecord> records(40);
    // A step of 1/8640 day is ten seconds: record 0 lies 400 seconds back and record 39 ten
    // seconds back, so the times ascend and none is in the future.
    for (size_t i = 0; i < records.size(); ++i)
      records[i].SampleTime = Now() - (records.size() - i) / 8640.0;
    // The file is the plain memory image of the records, without a header, so its layout changes
    // with TSampleRecord.
    home.WriteFile("Monitoring/device_5.irm",
                   QByteArray(reinterpret_cast<const char*>(records.data()),
                              qsizetype(records.size() * sizeof(TSampleRecord))));
    main = std::make_unique<TFMain>(QStringList{});
    main->SetPrompts(&prompts);
    main->RunStartup();
    main->FinishStartup();
    list = main->DeviceList();
    device = main->Controller()->FindDevice(5);
    // A fatal failure in SetUp keeps the test body from running, so no test meets a null device.
    ASSERT_NE(device, nullptr);
    QTreeWidgetItem* node = list->NodeOf(device);
    node->setSelected(true);
    // NoUpdate makes the node current without touching the selection made just before;
    // ValidateMenu comes last because it has to see both.
    list->Tree()->setCurrentItem(node, 0, QItemSelectionModel::NoUpdate);
    list->ValidateMenu();
  }
  void TearDown() override {
    main.reset();
    qunsetenv("SCOPERA_FAST_START");
  }

  // A frame with another kind of widget, or none, fails the cast and is skipped, so the list's
  // size is the number of open windows of that type.
  template <typename Window>
  QList<Window*> Windows() const {
    QList<Window*> found;
    for (QMdiSubWindow* frame : main->Mdi()->subWindowList())
      if (auto* window = qobject_cast<Window*>(frame->widget())) found.append(window);
    return found;
  }

  testing::TempHome home;
  testing::ScriptedPrompts prompts;
  std::unique_ptr<TFMain> main;
  TFDeviceList* list = nullptr;
  TKVRDevice* device = nullptr;
};

TEST_F(ChartWiring, TreeEntriesOpenOneChartAndOneTablePerDevice) {  // #15
  ASSERT_TRUE(list->ActMonitorForm->isEnabled());
  ASSERT_TRUE(list->ActTableForm->isEnabled());
  const QList<QAction*> bar = main->ToolBar("Widok")->actions();
  EXPECT_TRUE(bar.contains(list->ActMonitorForm));
  EXPECT_TRUE(bar.contains(list->ActTableForm));

  list->ActMonitorForm->trigger();
  list->ActMonitorForm->trigger();
  ASSERT_EQ(Windows<TFMonitor>().size(), 1);
  TFMonitor* chart = Windows<TFMonitor>().first();
  EXPECT_EQ(chart->Device(), device);
  EXPECT_EQ(chart->font(), main->font());
  EXPECT_EQ(chart->windowTitle(), "Wizualizacja - " + device->Name);

  list->ActTableForm->trigger();
  ASSERT_EQ(Windows<TFTable>().size(), 1);
  TFTable* table = Windows<TFTable>().first();
  EXPECT_EQ(table->windowTitle(), QString::fromUtf8("Tabela próbek - ") + device->Name);

  // Each opens the other without a second copy.
  chart->TableAction()->trigger();
  table->ShowOnChart();
  EXPECT_EQ(Windows<TFTable>().size(), 1);
  EXPECT_EQ(Windows<TFMonitor>().size(), 1);
}

TEST_F(ChartWiring, CompletedPollPassesReachTheOpenWindows) {  // #15
  list->ActMonitorForm->trigger();
  list->ActTableForm->trigger();
  TFMonitor* chart = Windows<TFMonitor>().first();
  TFTable* table = Windows<TFTable>().first();
  device->Sample.AlarmWord = 0x200;

  // The alarm word is already set here, so an empty tree shows that register flags without
  // dcPassDone do not refresh the chart.
  main->DeviceUpdated(device, dcInputRegs);  // no completed pass
  EXPECT_EQ(chart->AlarmTree()->Root()->childCount(), 0);

  main->DeviceUpdated(device, dcInputRegs | dcPassDone);
  // 0x200 has one bit set, bit 9, hence exactly one alarm.
  ASSERT_EQ(chart->AlarmTree()->Root()->childCount(), 1);
  EXPECT_EQ(chart->AlarmTree()->Root()->child(0)->text(0),
            QString::fromUtf8("Zabrudzenie filtrów"));
  EXPECT_TRUE(table->StatusText().startsWith(QString::fromUtf8("Zakres próbek: <")));
}

TEST_F(ChartWiring, ClosingAChartStoresItsLayoutAndLetsANewOneOpen) {  // #15
  list->ActMonitorForm->trigger();
  QMdiSubWindow* frame = main->Mdi()->subWindowList().last();
  ASSERT_NE(qobject_cast<TFMonitor*>(frame->widget()), nullptr);
  frame->close();
  // Closing only schedules the deletion, and no event loop runs here to carry it out.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // as the event loop does
  EXPECT_EQ(list->DeviceForm(*device, TFDeviceList::fkMonitor), nullptr);
  EXPECT_TRUE(main->MainCfg().SectionExists("TFMonitor"));
  EXPECT_TRUE(QFileInfo::exists(LibraryDir() + "monitoring.cfg"));

  list->ActMonitorForm->trigger();
  EXPECT_EQ(Windows<TFMonitor>().size(), 1);
}

}  // namespace
}  // namespace scopera
