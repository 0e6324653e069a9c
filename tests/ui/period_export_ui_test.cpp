// "Eksportuj zakres..." in the tree's menu: the period dialog, the file, the progress dialog
// that cancels, and the window going on meanwhile.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <vector>

#include "charts/chart_model.h"
#include "charts/chart_output.h"
#include "charts/monitor_window.h"
#include "devices/period_export.h"
#include "devices/sample_export.h"
#include "devicetree/device_list.h"
#include "devicetree/device_tree_view.h"
#include "devicetree/tree_node.h"
#include "export/period_dialog.h"
#include "export/period_export_flow.h"
#include "platform/date_time.h"
#include "platform/message_pump.h"
#include "support/test_text.h"
#include "ui/modal_driver.h"
#include "ui/operator_station.h"

namespace scopera {
namespace {

using testing::WhenModalShows;

// 5 March 2024 from 00:00, a sample every ten seconds.
const QDateTime kFirst(QDate(2024, 3, 5), QTime(0, 0));
// Sample i lies 10 * i seconds after kFirst, so the last one, 9999, is at 99990 s: 03:46:30 on 6
// March. The tests pick their periods by sample index from this rule.
constexpr int kRecords = 10000;

// Each test starts with device 5 on the tree, its sample file open and its node selected. A test
// arms the answer to the period dialog first, then triggers the menu entry, which returns once the
// dialogs are answered; the export itself ends later, so the test pumps events until the message
// is told or the flow is gone.
class PeriodExportUi : public testing::OperatorStation {
 protected:
  void SetUp() override {
    OperatorStation::SetUp();
    device = Device(5, 0);
    device->SetRegisterCounts(2, 1, 0, 1, 0, 0, 1);
    // Device() gave the new device model 23; this replaces it before the tree gets its node.
    device->SetModel(240);
    main->DeviceList()->UpdateDeviceNode(device, dcNewDevice);
    // QFile creates a file but not the folders above it, so the folder has to exist before the
    // open below.
    QDir().mkpath(main->Controller()->SampleFolder);
    std::vector<TSampleRecord> records(static_cast<size_t>(kRecords));
    for (int i = 0; i < kRecords; ++i) {
      records[size_t(i)].SampleTime = ToTDateTime(kFirst.addSecs(10 * i));
      // B[0] runs from -300 to 599 and X[0] from 0 to 332. The two cycles meet again only after
      // 33300 samples, more than kRecords, so no two records hold the same pair and a line taken
      // from the wrong sample shows up in the comparison.
      records[size_t(i)].B[0] = int16_t(i % 900 - 300);
      records[size_t(i)].X[0] = int16_t(i % 333);
    }
    const QString path = main->Controller()->SampleFolder + "device_5.irm";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is the plain memory image of the records, with nothing before or between them; the
    // RecCount check below confirms that the device reads it as such.
    file.write(reinterpret_cast<const char*>(records.data()),
               qint64(records.size() * sizeof(TSampleRecord)));
    // Closing writes out what QFile still buffers; the device opens the file by its path and would
    // otherwise find it short.
    file.close();
    device->OpenSampleFile(path);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on all the
    // records being there.
    ASSERT_EQ(device->RecCount, kRecords);
    TDeviceTreeView* tree = main->DeviceList()->Tree();
    QTreeWidgetItem* node = main->DeviceList()->NodeOf(device);
    ASSERT_NE(node, nullptr);
    node->setSelected(true);
    // NoUpdate moves only the current item and leaves alone the selection made on the line before.
    tree->setCurrentItem(node, 0, QItemSelectionModel::NoUpdate);
    // Triggering a disabled QAction does nothing, so the entries have to be brought in line with
    // the selection before a test triggers one.
    main->DeviceList()->ValidateMenu();
  }
  // Another path than the whole export's Monitoring/device_5.csv, so that a test can write both
  // files and compare them.
  QString Output() const { return home.Path("zakres.csv"); }
  // Answers the period dialog with the period and the file dialog with Output().
  void AnswerDialogs(const QDateTime& from, const QDateTime& to,
                     std::function<void(TPeriodExportFlow&)> more = nullptr) {
    // Captured by value: AnswerDialogs returns before the timer fires, and its parameters are gone
    // by then.
    WhenModalShows([=](QWidget* modal) {
      auto* dialog = qobject_cast<TPeriodDlg*>(modal);
      ASSERT_NE(dialog, nullptr);
      auto* flow = main->DeviceList()->findChild<TPeriodExportFlow*>();
      ASSERT_NE(flow, nullptr);
      // Set before OK is clicked, because the flow asks for the file once the period is accepted.
      // The name it offers is ignored here.
      flow->AskFile = [this](const QString&) { return Output(); };
      if (more) more(*flow);
      dialog->SetPeriod(from, to);
      dialog->BOk->click();
    });
  }
  // The flow ends itself with deleteLater, which tests without an event loop of their own see
  // only once the deferred deletions are sent.
  bool FlowGone() const {
    // The null receiver stands for every object, but only deferred deletions are sent, no other
    // queued events. A flow pointer taken earlier must not be used once this function has returned
    // true.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !main->DeviceList()->findChild<TPeriodExportFlow*>();
  }
  // A final line break makes split() end with an empty piece, which is dropped: "a\nb\n" gives two
  // lines, not three, and an empty text gives none.
  static QList<QByteArray> Lines(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }

  // Fixture members are built before SetUp runs and destroyed after TearDown, so the locale holds
  // for the station's whole life.
  testing::LocaleGuard polish{testing::Polish()};
  TKVRDevice* device = nullptr;
};

TEST_F(PeriodExportUi, EntryFollowsTheWholeExportInTheTreesMenu) {  // #17
  TFDeviceList& list = *main->DeviceList();
  const QList<QAction*> actions = list.Menu()->actions();
  const int whole = int(actions.indexOf(list.ActExportSamplesToXlsForm));
  // For a missing entry indexOf gives -1, and whole + 1 would then point at the menu's first
  // entry.
  ASSERT_GE(whole, 0);
  // Past the end of the list value() gives a null pointer, so a missing entry fails the comparison
  // instead of reading out of range.
  EXPECT_EQ(actions.value(whole + 1), list.ActExportRange);
  EXPECT_EQ(list.ActExportRange->text(), "Eksportuj zakres...");
  EXPECT_TRUE(list.ActExportRange->isEnabled());
  list.Tree()->clearSelection();
  // Clearing the selection leaves the current item in place, so it is dropped separately.
  list.Tree()->setCurrentItem(nullptr);
  list.ValidateMenu();
  EXPECT_FALSE(list.ActExportRange->isEnabled()) << "no device, nothing to export";
}

TEST_F(PeriodExportUi, OffersTheLastDayAndANameOfTheDeviceAndThePeriod) {  // #17
  // The slash, the colon and both quotes each become an underscore while the spaces stay. The
  // closing quote's underscore meets the one before the date, hence the two at the end of the
  // expected name.
  device->Rename(QString::fromUtf8("Hala 1/2: \"lakiernia\""));
  QDateTime from, to;
  QString suggested;
  // Capturing the locals by reference works because the dialog runs inside trigger(): they are
  // filled in before it returns.
  WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<TPeriodDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    from = dialog->From();
    to = dialog->To();
    main->DeviceList()->findChild<TPeriodExportFlow*>()->AskFile = [&](const QString& offered) {
      suggested = offered;
      return QString();  // the file dialog cancelled
    };
    dialog->BOk->click();
  });
  main->DeviceList()->ActExportRange->trigger();
  // The offer was made a moment before this clock is read, so the end is compared with a minute's
  // tolerance.
  EXPECT_LE(std::abs(to.secsTo(QDateTime::currentDateTime())), 60);
  // Measured between the two offered values, so the time the test itself takes plays no part and
  // the day has to be exact.
  EXPECT_EQ(from.secsTo(to), 86400);
  // The characters a file name cannot hold are replaced.  // #25
  EXPECT_EQ(QDir::fromNativeSeparators(suggested),
            main->Controller()->SampleFolder + QString::fromUtf8("Hala 1_2_ _lakiernia__") +
                from.toString("yyyyMMdd-HHmmss") + "_" + to.toString("yyyyMMdd-HHmmss") + ".csv");
  EXPECT_TRUE(PumpUntil([&] { return FlowGone(); }, 5000)) << "given up, the flow goes";
  EXPECT_FALSE(QFileInfo::exists(Output()));
}

TEST_F(PeriodExportUi, APeriodThatDoesNotBeginBeforeItEndsIsRefused) {  // #17
  bool stayedOpen = false;
  WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<TPeriodDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->SetPeriod(kFirst.addDays(1), kFirst);
    dialog->BOk->click();
    // Read between the two clicks: a refused period must leave the dialog up, while the cancel
    // that follows closes it in any case and lets trigger() return.
    stayedOpen = dialog->isVisible();
    dialog->BCancel->click();
  });
  main->DeviceList()->ActExportRange->trigger();
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(prompts.Infos.filter(QString::fromUtf8("Początek okresu")).size(), 1);
}

TEST_F(PeriodExportUi, WritesTheLinesOfThePeriodAndTellsSo) {  // #17
  // Both ends fall exactly on a sample, 20000 s (05:33:20) and 25000 s (06:56:40), and both count:
  // 2500 - 2000 + 1 = 501 lines.
  const QDateTime from = kFirst.addSecs(10 * 2000);
  const QDateTime to = kFirst.addSecs(10 * 2500);
  AnswerDialogs(from, to);
  main->DeviceList()->ActExportRange->trigger();
  // Where the file is and how many samples it holds: 2000 ... 2500.  // #25
  const QString told = QString::fromUtf8("Wyeksportowano próbki do pliku:\n%1\nLiczba próbek: 501")
                           .arg(QDir::toNativeSeparators(Output()));
  ASSERT_TRUE(PumpUntil([&] { return prompts.Infos.contains(told); }, 30000))
      << prompts.Infos.join('|').toStdString();
  // The progress dialog, never needed for so short an export, is gone, not merely hidden: a
  // hidden one showed itself, empty, once its delay ran out behind the message.
  EXPECT_TRUE(main->findChildren<QProgressDialog*>().isEmpty());
  // The whole export serves as the reference: the period's file must hold the same heading and the
  // very same lines, so the line format need not be repeated here.
  ASSERT_TRUE(ExportCsv(*device));
  const QList<QByteArray> whole = Lines(home.ReadFile("Monitoring/device_5.csv"));
  QList<QByteArray> expected{whole[0]};
  for (int i = 2000; i <= 2500; ++i) expected << whole[1 + i];
  EXPECT_EQ(Lines(home.ReadFile("zakres.csv")), expected);
}

TEST_F(PeriodExportUi, TheProgressDialogCancelsAndTheWindowGoesOnMeanwhile) {  // #17
  // Written by the test's thread and read by the exporting one, hence atomic. While it is false
  // the export is held after a block, so it cannot finish before the test has looked at the
  // progress dialog.
  std::atomic<bool> release{false};
  // The period reaches beyond the file on both sides and so takes in all its samples.
  AnswerDialogs(kFirst.addDays(-1), kFirst.addDays(2), [&release](TPeriodExportFlow& flow) {
    flow.BeforeStart = [&release](TPeriodExport& exporter) {
      exporter.AfterBlock = [&release] {
        while (!release) QThread::yieldCurrentThread();
      };
    };
  });
  main->DeviceList()->ActExportRange->trigger();
  auto* flow = main->DeviceList()->findChild<TPeriodExportFlow*>();
  ASSERT_NE(flow, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return flow->Progress && flow->Progress->isVisible(); }, 10000))
      << "the progress shows while the export runs";
  EXPECT_EQ(flow->Progress->windowTitle(), QString::fromUtf8("Eksport próbek"));
  EXPECT_FALSE(flow->Progress->isModal()) << "the window stays usable";
  // Meanwhile the station goes on: a device report is handled at once.
  Report(Device(7, 0x4), dcAlarmCode);
  EXPECT_TRUE(main->AlarmActive());

  QPushButton* cancel = flow->Progress->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), "Anuluj");
  // Cancelled while the export is still held and only then released; the other way round it might
  // finish before the click.
  cancel->click();
  release = true;
  ASSERT_TRUE(PumpUntil([&] { return FlowGone(); }, 30000));
  EXPECT_FALSE(QFileInfo::exists(Output())) << "a cancelled export leaves no file";
  // Cancelling is silent: neither the success message nor an error is told.
  EXPECT_TRUE(prompts.Infos.filter("Wyeksportowano").isEmpty());
  EXPECT_TRUE(prompts.Errors.isEmpty());
}

// The chart's entry offers its selection, widened to whole seconds, and exports it as the tree's
// entry does.
TEST_F(PeriodExportUi, TheChartsEntryOffersItsSelection) {  // #17
  TFDeviceList& list = *main->DeviceList();
  list.ActMonitorForm->trigger();
  auto* chart = qobject_cast<TFMonitor*>(list.DeviceForm(*device, TFDeviceList::fkMonitor));
  ASSERT_NE(chart, nullptr);
  TMonitorModel& model = chart->Model();
  // A TDateTime counts in days, so one second is 1/86400.
  const TDateTime second = 1.0 / 86400;
  // A quarter second after sample 2000 and half a second before sample 2500. Widened to whole
  // seconds, the start goes down to 05:33:20 and the end up to 06:56:40, which brings both samples
  // back in; taken as it is, the selection would lose them.
  model.SelStart = ToTDateTime(kFirst.addSecs(10 * 2000)) + 0.25 * second;
  model.SelEnd = ToTDateTime(kFirst.addSecs(10 * 2500)) - 0.5 * second;
  model.SelectionValid = true;
  // The selection was written straight into the model, so the menu is validated by hand before its
  // entry is checked.
  chart->ValidateMenu();
  TChartOutput& output = chart->Output();
  ASSERT_TRUE(output.ActExportRange->isEnabled());

  QDateTime from, to;
  WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<TPeriodDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    from = dialog->From();
    to = dialog->To();
    list.findChild<TPeriodExportFlow*>()->AskFile = [this](const QString&) { return Output(); };
    dialog->BOk->click();  // the period as offered
  });
  output.ActExportRange->trigger();
  EXPECT_EQ(from, kFirst.addSecs(10 * 2000));
  EXPECT_EQ(to, kFirst.addSecs(10 * 2500));
  ASSERT_TRUE(PumpUntil(
      [&] {
        return !prompts.Infos.filter(QString::fromUtf8("Wyeksportowano próbki do pliku:"))
                    .isEmpty();
      },
      30000));
  ASSERT_TRUE(ExportCsv(*device));
  const QList<QByteArray> whole = Lines(home.ReadFile("Monitoring/device_5.csv"));
  QList<QByteArray> expected{whole[0]};
  for (int i = 2000; i <= 2500; ++i) expected << whole[1 + i];
  EXPECT_EQ(Lines(home.ReadFile("zakres.csv")), expected);

  // Without a selection the last day is offered.
  model.SelectionValid = false;
  QDateTime lastFrom, lastTo;
  WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<TPeriodDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    lastFrom = dialog->From();
    lastTo = dialog->To();
    // Only the offer matters this time, so the dialog is cancelled and no second export starts.
    dialog->BCancel->click();
  });
  output.ActExportRange->trigger();
  EXPECT_LE(std::abs(lastTo.secsTo(QDateTime::currentDateTime())), 60);
  EXPECT_EQ(lastFrom.secsTo(lastTo), 86400);
}

// Remembers whether a progress dialog was still there when the end of the export was told.
class ProgressAtMessage : public testing::ScriptedPrompts {
 public:
  // The dialogs are counted inside the call, at the moment of the message; a count made after the
  // pumping could miss one that was removed in between.
  void ShowInformation(const QString& text) override {
    ScriptedPrompts::ShowInformation(text);
    DialogsAtMessage = int(Window->findChildren<QProgressDialog*>().size());
  }
  // Has to be set before the first message, since its children are searched without a check.
  QWidget* Window = nullptr;
  // Stays -1 until a message comes, so 0 means that one was told and no dialog was there.
  int DialogsAtMessage = -1;
};

// A progress dialog only hidden at the end showed itself, empty, behind the message once its
// delay ran out; it is gone before the message.
TEST_F(PeriodExportUi, NoProgressDialogIsLeftBehindTheMessage) {  // #25
  ProgressAtMessage told;
  told.Window = &*main;
  // Built directly, not through the menu, so that it tells its end to `told` instead of the
  // fixture's prompts. It is not deleted here, as the flow ends itself.
  auto* flow = new TPeriodExportFlow(*main->Controller(), 5, told, main->DeviceList());
  flow->AskFile = [this](const QString&) { return Output(); };
  const QDateTime from = kFirst.addSecs(10 * 100), to = kFirst.addSecs(10 * 200);
  WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<TPeriodDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->SetPeriod(from, to);
    dialog->BOk->click();
  });
  // Run opens the period dialog, so its answer is armed above. The message comes only later, while
  // events are pumped.
  ASSERT_TRUE(flow->Run(from, to));
  ASSERT_TRUE(PumpUntil([&] { return !told.Infos.isEmpty(); }, 30000));
  // Samples 100 to 200, both ends included, make 101.
  EXPECT_TRUE(told.Infos.first().endsWith(QString::fromUtf8("Liczba próbek: 101")))
      << told.Infos.first().toStdString();
  EXPECT_EQ(told.DialogsAtMessage, 0);
}

// Forbidden characters and the tab become one underscore each, dots at either end are dropped, and
// Polish letters stay. A name of nothing but spaces falls back to the address, here device_5.
TEST(PeriodFileName, TheDeviceAndThePeriodWithWhatAFileNameCannotHoldReplaced) {  // #25
  const QDateTime from(QDate(2024, 3, 5), QTime(0, 0));
  const QDateTime to(QDate(2024, 3, 6), QTime(13, 7, 24));
  const struct {
    const char* device;
    const char* file;
  } cases[] = {
      {"Wentylacja lakierni", "Wentylacja lakierni_20240305-000000_20240306-130724.csv"},
      {"Hala 1/2", "Hala 1_2_20240305-000000_20240306-130724.csv"},
      {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i_20240305-000000_20240306-130724.csv"},
      {"tab\there", "tab_here_20240305-000000_20240306-130724.csv"},
      {"..ukryty.", "ukryty_20240305-000000_20240306-130724.csv"},
      {"  ", "device_5_20240305-000000_20240306-130724.csv"},
      {"Klimatyzacja ćśż", "Klimatyzacja ćśż_20240305-000000_20240306-130724.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    EXPECT_EQ(PeriodFileName(QString::fromUtf8(c.device), 5, from, to), QString::fromUtf8(c.file));
  }
}

}  // namespace
}  // namespace scopera
