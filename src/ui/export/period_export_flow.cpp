#include "export/period_export_flow.h"

#include <QDir>
#include <QFileDialog>
#include <QProgressDialog>
#include <QWidget>

#include "devices/device.h"
#include "devices/period_export.h"
#include "export/period_dialog.h"
#include "link/controller.h"
#include "platform/date_time.h"
#include "platform/operator_prompts.h"

namespace scopera {

namespace {
// Short exports finish before the progress dialog would be worth showing.
constexpr int kProgressAfterMs = 400;
constexpr int kProgressTickMs = 100;
}  // namespace

TPeriodExportFlow::TPeriodExportFlow(TController& controller, int address,
                                     TOperatorPrompts& prompts, QWidget* parent)
    : QObject(parent),
      controller_(&controller),
      address_(address),
      prompts_(prompts),
      window_(parent ? parent->window() : nullptr) {
  setObjectName("TPeriodExportFlow");
  Period = new TPeriodDlg(prompts, window_);
  AskFile = [this](const QString& suggested) {
    return QFileDialog::getSaveFileName(
        window_, QString::fromUtf8("Eksportuj zakres do pliku"), suggested,
        QString::fromUtf8("Pliki tekstowe (*.csv *.txt);;Wszystkie pliki (*)"));
  };
  progressTimer_.setInterval(kProgressTickMs);
  connect(&progressTimer_, &QTimer::timeout, this, &TPeriodExportFlow::ShowProgress);
}

TPeriodExportFlow::~TPeriodExportFlow() {
  delete Export;  // cancels a running export and waits for it
  delete Progress;
  delete Period;
}

bool TPeriodExportFlow::Run(const QDateTime& from, const QDateTime& to) {
  Period->SetPeriod(from, to);
  const auto giveUp = [this] {
    deleteLater();
    emit Ended();
    return false;
  };
  if (Period->exec() != QDialog::Accepted) return giveUp();
  // The dialogs run the event loop: the device, or the whole link, may have gone meanwhile.
  TKVRDevice* device = controller_ ? controller_->FindDevice(address_) : nullptr;
  if (!device) return giveUp();
  // The name of the whole export, in the sample folder.
  const QString suggested = QDir::toNativeSeparators(
      controller_->SampleFolder + "device_" + QString::number(address_) + ".csv");
  const QString file = AskFile(suggested);
  device = controller_ ? controller_->FindDevice(address_) : nullptr;
  if (file.isEmpty() || !device) return giveUp();

  Export = new TPeriodExport(*device, ToTDateTime(Period->From()), ToTDateTime(Period->To()),
                             QDir::fromNativeSeparators(file));
  connect(Export, &TPeriodExport::Finished, this, &TPeriodExportFlow::Finished);
  Progress = new QProgressDialog(window_);
  Progress->setObjectName("PeriodExportProgress");
  Progress->setWindowTitle(QString::fromUtf8("Eksport próbek"));
  Progress->setLabelText(QString::fromUtf8("Eksportowanie próbek: %1\n%2 -> %3\ndo pliku %4")
                             .arg(device->NameAndAddress(), DefaultDateTimeText(Period->From()),
                                  DefaultDateTimeText(Period->To()), file));
  Progress->setCancelButtonText("Anuluj");
  Progress->setRange(0, 1000);
  Progress->setMinimumDuration(kProgressAfterMs);
  Progress->setAutoClose(false);
  Progress->setAutoReset(false);
  // The window goes on meanwhile: the station keeps polling and the operator keeps working.
  Progress->setWindowModality(Qt::NonModal);
  Progress->setValue(0);
  connect(Progress, &QProgressDialog::canceled, this, [this] {
    if (Export) Export->Cancel();
  });
  if (BeforeStart) BeforeStart(*Export);
  Export->Start();
  progressTimer_.start();
  return true;
}

void TPeriodExportFlow::ShowProgress() {
  if (Export && Progress && !Progress->wasCanceled()) Progress->setValue(Export->Progress());
}

void TPeriodExportFlow::Finished() {
  progressTimer_.stop();
  Progress->hide();
  switch (Export->Result()) {
    case TPeriodExport::TResult::Done:
      if (Export->Written() > 0)
        prompts_.ShowInformation(QString::fromUtf8("Wyeksportowano próbki do pliku!"));
      else
        prompts_.ShowInformation(
            QString::fromUtf8("W wybranym okresie nie ma próbek; plik zawiera tylko nagłówek."));
      break;
    case TPeriodExport::TResult::NoSampleFile:
      prompts_.ShowInformation(
          QString::fromUtf8("Brak pliku z próbkami. Wyeksportowanie nie powiodło się"));
      break;
    case TPeriodExport::TResult::Failed:
      prompts_.ShowError(QString::fromUtf8("Wyeksportowanie nie powiodło się: ") +
                         Export->Error());
      break;
    case TPeriodExport::TResult::Cancelled:
    case TPeriodExport::TResult::Running:
      break;  // the operator asked for it: nothing to tell
  }
  deleteLater();
  emit Ended();
}

}  // namespace scopera
