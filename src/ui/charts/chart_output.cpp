/*
 * Serves the output entries of a chart window's menu. Each click gathers what it needs from the
 * shared model or the chart widget, and hands it to the export callback, the picture saver or the
 * page printer. AddItems has to run first: until then the action pointers are null and an export
 * click does nothing. Saving and printing ask the operator through replaceable callbacks; giving
 * up there ends the command silently, while a failure ends in ShowError.
 */
#include "charts/chart_output.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include "charts/chart_model.h"
#include "charts/chart_picture.h"
#include "devices/device.h"
#include "kit/prompts.h"
#include "platform/date_time.h"
#include "platform/operator_prompts.h"
#include "platform/program_folder.h"

namespace scopera {

namespace {
// Rebuilds the time without its milliseconds, in local time: 10:15:07.400 becomes 10:15:07.
QDateTime WholeSecondBelow(const QDateTime& time) {
  const QTime t = time.time();
  return QDateTime(time.date(), QTime(t.hour(), t.minute(), t.second()));
}
}  // namespace

TChartOutput::TChartOutput(TMonitorModel& model, QWidget& chart, QWidget& window)
    : QObject(&window),
      model_(model),
      chart_(chart),
      window_(window),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  // A chart is wider than high.
  printer_->setPageOrientation(QPageLayout::Landscape);
  AskImageFile = [this](const QString& suggested) {
    return QFileDialog::getSaveFileName(&window_, QString::fromUtf8("Zapisz wykres jako obraz"),
                                        suggested, QString::fromUtf8("Obrazy PNG (*.png)"));
  };
  // The dialog works on the printer passed in, so what the operator picks stays in printer_ for
  // the next print.
  AskPrinter = [this](QPrinter& printer) {
    QPrintDialog dialog(&printer, &window_);
    dialog.setWindowTitle("Drukuj wykres");
    return dialog.exec() == QDialog::Accepted;
  };
}

TChartOutput::~TChartOutput() = default;

void TChartOutput::AddItems(QMenu& menu) {
  ActExportRange = menu.addAction("Eksportuj zakres...");
  ActSaveImage = menu.addAction("Zapisz wykres jako obraz...");
  ActPrint = menu.addAction("Drukuj wykres...");
  ActExportRange->setObjectName("ActChartExportRange");
  ActSaveImage->setObjectName("ActChartSaveImage");
  ActPrint->setObjectName("ActChartPrint");
  connect(ActExportRange, &QAction::triggered, this, &TChartOutput::ExportRangeClick);
  connect(ActSaveImage, &QAction::triggered, this, &TChartOutput::SaveImageClick);
  connect(ActPrint, &QAction::triggered, this, &TChartOutput::PrintClick);
}

void TChartOutput::Validate() {
  if (ActExportRange) ActExportRange->setEnabled(model_.Device && ExportRange);
}

// Writes through both pointers unchecked, so neither may be null. Without a usable selection the
// start is the same clock time one calendar day earlier.
void TChartOutput::OfferedPeriod(QDateTime* from, QDateTime* to) const {
  if (model_.SelectionValid && model_.SelEnd > model_.SelStart) {
    *from = WholeSecondBelow(FromTDateTime(model_.SelStart));
    const QDateTime end = FromTDateTime(model_.SelEnd);
    *to = WholeSecondBelow(end);
    // Cutting the end would lose the selection's last fraction of a second: 10:15:07.400 was cut
    // to 10:15:07 and now becomes 10:15:08, while an end on a whole second stays.
    if (*to < end) *to = to->addSecs(1);
    return;
  }
  *to = WholeSecondBelow(QDateTime::currentDateTime());
  *from = to->addDays(-1);
}

QString TChartOutput::Heading() const {
  const QString device = model_.Device ? model_.Device->NameAndAddress() : window_.windowTitle();
  // Date and time at both ends, midnight too: a page has no other place to tell the day.
  return device + "\n" + DateTimeText(FromTDateTime(model_.WindowStart)) + " - " +
         DateTimeText(FromTDateTime(model_.WindowEnd));
}

QString TChartOutput::SuggestedFileName() const {
  const QString address = model_.Device ? QString::number(model_.Device->Address) : QString("0");
  // Address 5 and a window ending at 14:05:09 give "wykres_5_", the day, then "_140509.png".
  return QDir::toNativeSeparators(ProgramFolder() + "wykres_" + address + "_" +
                                  FromTDateTime(model_.WindowEnd).toString("yyyyMMdd_HHmmss") +
                                  ".png");
}

void TChartOutput::ExportRangeClick() {
  // Checked again at the click, since the device may be gone by now; the enabled state guards both
  // the dereference of Device and the call of ExportRange, which throws when empty.
  Validate();
  if (!ActExportRange || !ActExportRange->isEnabled()) return;
  QDateTime from, to;
  OfferedPeriod(&from, &to);
  ExportRange(*model_.Device, from, to);
}

void TChartOutput::SaveImageClick() {
  // Taken before the dialog covers the chart.
  const QImage picture = ChartPicture(chart_);
  QString path = AskImageFile(SuggestedFileName());
  if (path.isEmpty()) return;
  path = QDir::fromNativeSeparators(path);
  // "hala" becomes "hala.png"; "hala.PNG" stays as it is.
  if (!path.endsWith(".png", Qt::CaseInsensitive)) path += ".png";
  QString error;
  if (!SaveChartPicture(picture, path, &error))
    ShowError(QString::fromUtf8("Zapisanie wykresu nie powiodło się: %1\n%2").arg(path, error));
}

void TChartOutput::PrintClick() {
  // Picture and heading are both taken before the dialog, whose event loop may let the chart move
  // on, so the printed period matches the picture.
  const QImage picture = ChartPicture(chart_);
  const QString heading = Heading();
  if (!AskPrinter(*printer_)) return;
  // The print job is named after the heading's first line only, the device without the period.
  printer_->setDocName(QString("Wykres - ") + heading.section('\n', 0, 0));
  if (!PrintChartPicture(picture, heading, *printer_))
    ShowError(QString::fromUtf8("Wydrukowanie wykresu nie powiodło się."));
}

void TChartOutput::ShowError(const QString& text) {
  if (Prompts)
    Prompts->ShowError(text);
  else
    TMessageBoxPrompts(&window_).ShowError(text);
}

}  // namespace scopera
