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

QString PeriodFileName(const QString& deviceName, int address, const QDateTime& from,
                       const QDateTime& to) {
  QString name = deviceName.trimmed();
  // What a file name cannot hold here or on the desktops the file may travel to.
  static const QString kUnsafe = QStringLiteral("/\\:*?\"<>|");
  for (QChar& c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || kUnsafe.contains(c)) c = '_';
  // Nor a hidden file, nor a name that ends in a dot or a blank.
  while (name.startsWith('.')) name.remove(0, 1);
  while (name.endsWith('.') || name.endsWith(' ')) name.chop(1);
  if (name.isEmpty()) name = "device_" + QString::number(address);
  const QString stamp = QStringLiteral("yyyyMMdd-HHmmss");
  return name + "_" + from.toString(stamp) + "_" + to.toString(stamp) + ".csv";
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
  // In the sample folder, named after the device and the period.
  const QString suggested = QDir::toNativeSeparators(
      controller_->SampleFolder +
      PeriodFileName(device->Name, address_, Period->From(), Period->To()));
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
  // Gone before anything is said: a dialog only hidden would still show itself, empty, once its
  // delay ran out under the message box. Finished always comes from the event loop, never from
  // the dialog's own signal.
  delete Progress;
  Progress = nullptr;
  const QString file = QDir::toNativeSeparators(Export->Output());
  switch (Export->Result()) {
    case TPeriodExport::TResult::Done:
      if (Export->Written() > 0)
        prompts_.ShowInformation(
            QString::fromUtf8("Wyeksportowano próbki do pliku:\n%1\nLiczba próbek: %2")
                .arg(file)
                .arg(Export->Written()));
      else
        prompts_.ShowInformation(
            QString::fromUtf8("W wybranym okresie nie ma próbek; plik zawiera tylko nagłówek:\n%1")
                .arg(file));
      break;
    case TPeriodExport::TResult::NoSampleFile:
      prompts_.ShowInformation(
          QString::fromUtf8("Brak pliku z próbkami. Wyeksportowanie nie powiodło się"));
      break;
    case TPeriodExport::TResult::Failed:
      prompts_.ShowError(QString::fromUtf8("Wyeksportowanie nie powiodło się: ") + Export->Error());
      break;
    case TPeriodExport::TResult::Cancelled:
    case TPeriodExport::TResult::Running:
      break;  // the operator asked for it: nothing to tell
  }
  deleteLater();
  emit Ended();
}

}  // namespace scopera
