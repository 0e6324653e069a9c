/*
 * Lets the operator set the sampling period, the sample file size and the autostart entry. Showing
 * the dialog fills the boxes from the controller, and an edit in either number box refreshes the
 * estimate. OK reads both numbers before it applies anything, then handles autostart, period and
 * size in that order. A new size may lead to a question and a re-indexing, which runs inside the
 * OK handler; meanwhile reindexing_ blocks a second OK and any closing through reject, form_ is
 * disabled and a panel covers the dialog.
 */
#include "controller_options_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "devices/device.h"
#include "devices/storage_options.h"
#include "kit/dialog_buttons.h"
#include "link/controller.h"
#include "link/reindex.h"
#include "platform/autostart_entry.h"
#include "platform/operator_prompts.h"

namespace scopera {

namespace {
// Kept as UTF-8 bytes, so it has to pass through QString::fromUtf8 before it is shown. It is asked
// only when the controller has at least one device.
const char* const kQuestion =
    "Zmiana wielkości pliku, wymaga pełnego przeindeksowania.\r\n"
    "Może to potrwać parę minut.\r\n"
    "W tym czasie, monitorowanie będzie nieaktywne.\r\n"
    "Czy napewno chcesz zmienić wielkość plików?";
}  // namespace

// Parses the text instead of asking value(), which can still give the last valid number while the
// operator is typing. An empty text, or one too large for an int, gives nullopt; a text of 0 in a
// box ranging from 1 to 2048 gives 1.
std::optional<int> SpinBoxInteger(const QSpinBox* box) {
  bool ok = false;
  const int value = box->cleanText().trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return std::clamp(value, box->minimum(), box->maximum());
}

// Only builds the widgets; their values come from LoadSettings when the dialog is shown. The
// controller is held by reference and the prompts by pointer, so both must stay alive while the
// dialog is in use.
TControlerOptionsDlg::TControlerOptionsDlg(TController& controller, TOperatorPrompts& prompts,
                                           QWidget* parent)
    : QDialog(parent),
      Program(QCoreApplication::applicationFilePath()),
      controller_(controller),
      prompts_(&prompts) {
  setObjectName("TControlerOptionsDlg");
  setWindowTitle("Ustawienia monitoringu");
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

  // Holds everything the operator can edit, so that Reindex can disable it in one call while the
  // panel, its sibling, stays enabled.
  form_ = new QWidget(this);
  auto* period = new QHBoxLayout;
  period->addWidget(new QLabel(QString::fromUtf8("Przybliżony okres próbkowania:"), form_));
  SE_SavePeriod = new QSpinBox(form_);
  SE_SavePeriod->setObjectName("SE_SavePeriod");
  // Seconds, up to one hour. Both setValue and SpinBoxInteger keep to this range, so a stored
  // period outside it is shown as the nearest end, and OK then stores that end.
  SE_SavePeriod->setRange(1, 3600);
  period->addWidget(SE_SavePeriod);
  period->addWidget(new QLabel(QString::fromUtf8("sek."), form_));
  period->addStretch();

  CkBAutoErase = new QGroupBox(QString::fromUtf8("Ogranicz wielkość plików"), form_);
  CkBAutoErase->setObjectName("CkBAutoErase");
  // Unticking only greys the size out: the size is applied either way, and the tick is not kept.
  CkBAutoErase->setCheckable(true);
  CkBAutoErase->setChecked(true);
  auto* group = new QGridLayout(CkBAutoErase);
  group->addWidget(
      new QLabel(QString::fromUtf8("Maksymalny rozmiar pojedyńczego pliku:"), CkBAutoErase), 0, 0);
  SE_MaxFileSize = new QSpinBox(CkBAutoErase);
  SE_MaxFileSize->setObjectName("SE_MaxFileSize");
  SE_MaxFileSize->setRange(1, 2048);
  group->addWidget(SE_MaxFileSize, 0, 1);
  group->addWidget(new QLabel("MB", CkBAutoErase), 0, 2);
  group->addWidget(new QLabel(QString::fromUtf8("Szacunkowy okres zapisu:"), CkBAutoErase), 1, 0);
  L_StorageTime = new QLabel(CkBAutoErase);
  L_StorageTime->setObjectName("L_StorageTime");
  QFont bold = L_StorageTime->font();
  bold.setBold(true);
  L_StorageTime->setFont(bold);
  group->addWidget(L_StorageTime, 1, 1, 1, 2);
  group->setColumnStretch(3, 1);

  CB_AutoStart = new QCheckBox(QString::fromUtf8("Uruchamiaj przy logowaniu"), form_);
  CB_AutoStart->setObjectName("CB_AutoStart");
  CB_AutoStart->setToolTip(
      QString::fromUtf8("Stacja startuje ukryta w zasobniku, gdy ten użytkownik zaloguje się do "
                        "pulpitu."));

  const TDialogButtons buttons = MakeDialogButtons(this);
  BOk = buttons.Ok;
  BCancel = buttons.Cancel;
  connect(BOk, &QPushButton::clicked, this, &TControlerOptionsDlg::ActEnterExecute);

  auto* formLayout = new QVBoxLayout(form_);
  formLayout->addLayout(period);
  formLayout->addWidget(CkBAutoErase);
  formLayout->addWidget(CB_AutoStart);
  // Adding the row to form_'s layout makes form_ the parent of the row's widgets, so disabling
  // form_ reaches them too.
  formLayout->addLayout(buttons.Row);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(form_);
  // Holds the dialog at its layout's size hint. P_PleaseWait is in no layout, so it does not
  // affect that size and has to be given its geometry by hand.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The panel lies over the whole dialog while the files are re-indexed.
  P_PleaseWait = new QFrame(this);
  P_PleaseWait->setObjectName("P_PleaseWait");
  P_PleaseWait->setFrameShape(QFrame::Panel);
  P_PleaseWait->setFrameShadow(QFrame::Raised);
  P_PleaseWait->setAutoFillBackground(true);
  auto* wait = new QVBoxLayout(P_PleaseWait);
  auto* waitText =
      new QLabel(QString::fromUtf8("Trwa przeindeksowywanie, proszę czekać..."), P_PleaseWait);
  waitText->setFont(bold);
  waitText->setAlignment(Qt::AlignCenter);
  L_ReindexDevice = new QLabel(P_PleaseWait);
  L_ReindexDevice->setObjectName("L_ReindexDevice");
  L_ReindexDevice->setAlignment(Qt::AlignCenter);
  PB_Reindex = new QProgressBar(P_PleaseWait);
  PB_Reindex->setObjectName("PB_Reindex");
  // Value and maximum: with one of three devices done the bar reads "1 / 3".
  PB_Reindex->setFormat("%v / %m");
  wait->addStretch();
  wait->addWidget(waitText);
  wait->addWidget(L_ReindexDevice);
  wait->addWidget(PB_Reindex);
  wait->addStretch();
  P_PleaseWait->hide();

  // A box emptied or half-typed leaves the estimate as it was.
  connect(SE_SavePeriod, &QSpinBox::textChanged, this, &TControlerOptionsDlg::UpdateEstimate);
  connect(SE_MaxFileSize, &QSpinBox::textChanged, this, &TControlerOptionsDlg::UpdateEstimate);
}

void TControlerOptionsDlg::LoadSettings() {
  // The clamped number is remembered because ActEnterExecute compares it with the box. With an
  // unclamped 3000 the box would show 2048, and OK would take the difference for the operator's
  // choice.
  sizeShown_ = std::clamp(MegabytesForRecords(controller_.FileSize), SE_MaxFileSize->minimum(),
                          SE_MaxFileSize->maximum());
  SE_MaxFileSize->setValue(sizeShown_);
  // SavePeriod is a fraction of a day, and a day has 86400 seconds. Rounding matters: 10 seconds
  // stored as 10 / 86400 may come back slightly below 10, which truncation would show as 9.
  SE_SavePeriod->setValue(int(std::lround(controller_.SavePeriod * 86400.0)));
  CB_AutoStart->setChecked(AutostartEnabled());
  // setValue does not signal when the number stays the same, so the estimate is worked out here in
  // any case.
  UpdateEstimate();
}

void TControlerOptionsDlg::UpdateEstimate() {
  const std::optional<int> megabytes = SpinBoxInteger(SE_MaxFileSize);
  const std::optional<int> seconds = SpinBoxInteger(SE_SavePeriod);
  if (megabytes && seconds) L_StorageTime->setText(StorageEstimateText(*megabytes, *seconds));
}

// Closing without OK needs no undo: edits left in the boxes are overwritten from the controller at
// the next showing.
void TControlerOptionsDlg::showEvent(QShowEvent* event) {
  LoadSettings();
  SE_SavePeriod->setFocus();
  QDialog::showEvent(event);
}

void TControlerOptionsDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  P_PleaseWait->setGeometry(rect());
}

// A box without a number gets the focus and the dialog stays open with nothing applied. Past those
// checks the dialog closes whatever happens: refusing the question or a failed re-indexing does
// not take back the autostart entry or the period, which are applied first.
void TControlerOptionsDlg::ActEnterExecute() {
  if (reindexing_) return;
  const std::optional<int> megabytes = SpinBoxInteger(SE_MaxFileSize);
  if (!megabytes) {
    SE_MaxFileSize->setFocus();
    return;
  }
  const std::optional<int> seconds = SpinBoxInteger(SE_SavePeriod);
  if (!seconds) {
    SE_SavePeriod->setFocus();
    return;
  }
  ApplyAutostart();
  controller_.SetSavePeriod(SecondsToSpan(*seconds));

  // A size box left as it opened changes nothing, also when the stored size is no whole number
  // of megabytes (a hand-edited Main.cfg): only a size the operator chose re-indexes the files.
  const int records = RecordsForMegabytes(*megabytes);
  if (*megabytes != sizeShown_ && records != controller_.FileSize) {
    // Without devices there are no device files to rewrite, so the size is stored at once and no
    // question is asked. A refusal leaves the old size in force.
    if (controller_.DeviceCount() == 0)
      controller_.SetFileSize(records);
    else if (prompts_->AskOkCancel(QString::fromUtf8(kQuestion)))
      Reindex(records);
  }
  accept();
}

// Only a changed tick touches the entry; one that cannot be written or removed is told, and the
// rest of the dialog still applies.
void TControlerOptionsDlg::ApplyAutostart() {
  const bool wanted = CB_AutoStart->isChecked();
  // The entry is looked up again instead of being remembered from LoadSettings, so a change made
  // elsewhere while the dialog was open is taken into account.
  if (wanted == AutostartEnabled()) return;
  QString error;
  const bool done = wanted ? WriteAutostart(Program, &error) : RemoveAutostart(&error);
  if (!done)
    prompts_->ShowError(
        QString::fromUtf8("Nie udało się zmienić uruchamiania przy logowaniu:\r\n") + error);
}

// Returns only when ReindexSampleFiles has finished; until then the window is repainted through
// the lambda and ShowProgress. The flag goes up before any events are processed, and the panel,
// form and flag are restored before an error is shown.
void TControlerOptionsDlg::Reindex(int records) {
  reindexing_ = true;
  form_->setEnabled(false);  // no key reaches the boxes or OK under the panel
  P_PleaseWait->setGeometry(rect());
  P_PleaseWait->raise();
  P_PleaseWait->show();
  QString error;
  const bool ok = ReindexSampleFiles(
      controller_, records, &error,
      [this](int done, int count, const TKVRDevice* device) { ShowProgress(done, count, device); });
  P_PleaseWait->hide();
  form_->setEnabled(true);
  reindexing_ = false;
  if (!ok)
    prompts_->ShowError(QString::fromUtf8("Przeindeksowanie plików nie powiodło się:\r\n") + error +
                        QString::fromUtf8("\r\nMonitorowanie zostało wyłączone."));
}

// `done` counts finished devices and the label names the one in work: done 0 of 3 reads
// "Urządzenie 1 z 3" while the bar stands at 0. A null device empties the label. The name is
// filled in last, so a "%1" inside it is not taken for a placeholder.
void TControlerOptionsDlg::ShowProgress(int done, int count, const TKVRDevice* device) {
  L_ReindexDevice->setText(device ? QString::fromUtf8("Urządzenie %1 z %2: %3")
                                        .arg(done + 1)
                                        .arg(count)
                                        .arg(device->NameAndAddress())
                                  : QString());
  PB_Reindex->setRange(0, count);
  PB_Reindex->setValue(done);
  // Painted now: the sort of a large file holds the event loop for a while.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Escape and the window's close button end up here as well, so this one test keeps the dialog open
// for them too.
void TControlerOptionsDlg::reject() {
  if (reindexing_) return;  // the files are half rewritten; the dialog closes when they are done
  QDialog::reject();
}

}  // namespace scopera
