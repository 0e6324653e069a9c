// The chart handed on: its menu's new entries, the PNG of the chart as drawn, and the print
// with the device's name and the period above the chart.
//
// The chart's picture is held at 278 x 310, the geometry of the chart's drawing tests: a plot
// 128 wide and 250 high, one pixel column per 1/128 of the day shown, and a B value of 20.0 on
// row 240 - 200 / 5 = 200.

#include "charts/chart_output.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <memory>
#include <vector>

#include "charts/chart_fixture.h"
#include "charts/chart_image.h"
#include "charts/chart_model.h"
#include "charts/chart_painter.h"
#include "charts/monitor_window.h"
#include "kit/image_lists.h"
#include "platform/message_pump.h"
#include "support/fakes.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::At;
using testing::kDay;
using testing::PixelAt;
using testing::Rgb;

constexpr int kB1 = 64;  // the slot of B1 on the rig's device
const QRgb kRed = Rgb(255, 0, 0);
const QRgb kBlack = Rgb(0, 0, 0);

class ChartOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    chart.device->Rename("Hala 5");
    std::vector<TSampleRecord> records;
    for (int j = 60; j <= 70; ++j) records.push_back(At(j));
    for (TSampleRecord& r : records) r.B[0] = 200;
    chart.WriteSamples(records);
    window = std::make_unique<TFMonitor>(*chart.device, images.IOMon.mid(0, 3),
                                         LibraryDir() + "monitoring.cfg");
    window->Image()->setFixedSize(278, 310);
    window->resize(700, 420);
    window->show();
    ASSERT_TRUE(PumpUntil([&] { return window->Model().Bitmap.size() == QSize(278, 310); }, 5000));
    TMonitorModel& model = window->Model();
    model.Series[kB1].Visible = 1;
    model.WindowStart = kDay;  // 15 March 2023
    model.WindowEnd = kDay + 1;
    model.WindowSpan = 1;
    window->Redraw(kDrawFull);
    window->Output().Prompts = &prompts;
  }
  QString Temp(const QString& name) const { return chart.rig.Home.Path(name); }

  testing::ChartRig chart;
  testing::LocaleGuard locale{testing::Polish()};
  TImageLists images;
  testing::ScriptedPrompts prompts;
  std::unique_ptr<TFMonitor> window;
};

TEST_F(ChartOutput, EntriesFollowForceLinearityInTheChartsMenu) {  // #17
  QStringList texts;
  for (QAction* action : window->PopupMenu()->actions())
    texts << (action->isSeparator() ? QString("-") : action->text());
  EXPECT_EQ(texts,
            (QStringList{QString::fromUtf8("Pokaż"), "-", QString::fromUtf8("Otwórz w tabeli"),
                         "Force Linearity", "-", "Eksportuj zakres...",
                         "Zapisz wykres jako obraz...", "Drukuj wykres..."}));
  window->ValidateMenu();
  EXPECT_FALSE(window->Output().ActExportRange->isEnabled()) << "nothing to export through yet";
  window->Output().ExportRange = [](TKVRDevice&, const QDateTime&, const QDateTime&) {};
  window->ValidateMenu();
  EXPECT_TRUE(window->Output().ActExportRange->isEnabled());
  EXPECT_TRUE(window->Output().ActSaveImage->isEnabled());
  EXPECT_TRUE(window->Output().ActPrint->isEnabled());
}

TEST_F(ChartOutput, ThePngHasTheChartsSizeAndItsTraces) {  // #17
  QString offered;
  window->Output().AskImageFile = [&](const QString& suggested) {
    offered = suggested;
    return Temp("wykres");  // ".png" is added
  };
  window->Output().ActSaveImage->trigger();
  EXPECT_TRUE(offered.endsWith(".png"));
  EXPECT_TRUE(prompts.Errors.isEmpty());
  QImage saved;
  ASSERT_TRUE(saved.load(Temp("wykres.png"), "PNG"));
  EXPECT_EQ(saved.size(), QSize(278, 310));
  // The B1 trace from column 60 to 70 at 20.0: red on row 200, its shade above and below.
  EXPECT_EQ(PixelAt(saved, 65, 200), kRed);
  EXPECT_EQ(PixelAt(saved, 65, 198), kBlack);
  EXPECT_EQ(PixelAt(saved, 80, 200), kBlack) << "no trace after the last sample";
}

TEST_F(ChartOutput, AFileThatCannotBeWrittenIsToldAndLeavesNothing) {  // #17
  const QString path = Temp("brak/wykres.png");
  window->Output().AskImageFile = [&](const QString&) { return path; };
  window->Output().ActSaveImage->trigger();
  ASSERT_EQ(prompts.Errors.size(), 1);
  EXPECT_TRUE(
      prompts.Errors[0].startsWith(QString::fromUtf8("Zapisanie wykresu nie powiodło się")));
  EXPECT_FALSE(QFileInfo::exists(path));

  // A cancelled file dialog writes nothing and says nothing.
  window->Output().AskImageFile = [](const QString&) { return QString(); };
  window->Output().ActSaveImage->trigger();
  EXPECT_EQ(prompts.Errors.size(), 1);
}

TEST_F(ChartOutput, PrintsToAPdfWithTheDeviceAndThePeriodAboveTheChart) {  // #17
  const QString pdf = Temp("wykres.pdf");
  int asked = 0;
  window->Output().AskPrinter = [&](QPrinter& printer) {
    ++asked;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  };
  window->Output().ActPrint->trigger();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(prompts.Errors.isEmpty());
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.read(5).startsWith("%PDF"));
  EXPECT_GT(file.size(), 1000) << "the chart's picture is in it";
  file.close();

  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext is not installed: the text is not read";
  QProcess process;
  process.start(pdftotext, {pdf, "-"});
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString text = QString::fromUtf8(process.readAllStandardOutput());
  EXPECT_TRUE(text.contains("Hala 5 [Adres : 5]")) << text.toStdString();
  // kDay is 15 March 2023; the window shows that whole day.
  EXPECT_TRUE(text.contains("15.03.2023 00:00:00 - 16.03.2023 00:00:00")) << text.toStdString();
}

TEST_F(ChartOutput, ACancelledPrintDialogPrintsNothing) {  // #17
  window->Output().AskPrinter = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Temp("nie.pdf"));
    return false;
  };
  window->Output().ActPrint->trigger();
  EXPECT_FALSE(QFileInfo::exists(Temp("nie.pdf")));
  EXPECT_TRUE(prompts.Errors.isEmpty());
}

}  // namespace
}  // namespace scopera
