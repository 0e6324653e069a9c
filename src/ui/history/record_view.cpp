/*
 * Shows a file of records as a filtered table and lets the operator copy, export or print its
 * rows. The controls feed ApplyFilter, which builds one filter and hands it to the model; the
 * model's signals come back to refill the lists and the status line. Copying, exporting and
 * printing share ForEachRow, which walks row numbers while the model is paused and passes them to
 * a callback. A walk over all rows first waits, with events running, for the file to be read.
 * HeaderLine and RowLine give the text form that copy and export share.
 */
#include "record_view.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>
#include <QSaveFile>
#include <QVBoxLayout>

#include "history/record_format.h"
#include "history/record_grid.h"
#include "history/record_model.h"
#include "kit/prompts.h"
#include "platform/message_pump.h"
#include "platform/text_codec.h"

namespace scopera {

namespace {
constexpr int64_t kRowsWithoutProgress = 20000;  // a walk this long runs without a dialog

// Uses the default locale's digit grouping, so counts in the status line and the warnings read
// alike.
QString Grouped(int64_t n) {
  return QLocale().toString(qlonglong(n));
}
}  // namespace

TRecordView::TRecordView(std::shared_ptr<const TRecordFormat> format, QWidget* parent)
    : QWidget(parent) {
  // Taken before format is moved into the model; the rest of the constructor asks the format
  // through this reference.
  const TRecordFormat& shape = *format;
  model_ = new TRecordModel(std::move(format), this);
  grid_ = new TRecordGrid(this);
  grid_->setObjectName("Grid");
  grid_->SetModel(model_);

  auto* filters = new QHBoxLayout;
  filters->setContentsMargins(0, 0, 0, 0);
  CBDevice = new QComboBox(this);
  CBDevice->setObjectName("CBDevice");
  CBDevice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  CBDevice->setMinimumContentsLength(18);
  // The first item carries no data, and ApplyFilter reads an invalid currentData as "no filter on
  // the device".
  CBDevice->addItem(QStringLiteral("Wszystkie urządzenia"));
  CBUser = new QComboBox(this);
  CBUser->setObjectName("CBUser");
  CBUser->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  CBUser->setMinimumContentsLength(12);
  CBUser->addItem(QStringLiteral("Wszyscy użytkownicy"));
  if (shape.HasDevices()) {
    auto* label = new QLabel(QStringLiteral("Urządzenie:"), this);
    label->setBuddy(CBDevice);
    filters->addWidget(label);
    filters->addWidget(CBDevice);
    filters->addSpacing(8);
  } else {
    // A list the format has no use for still exists, since ApplyFilter and RefreshCatalogue use it
    // unchecked. It must be hidden: as a child outside the layout it would otherwise show in the
    // view's corner.
    CBDevice->hide();
  }
  if (shape.HasUsers()) {
    auto* label = new QLabel(QStringLiteral("Użytkownik:"), this);
    label->setBuddy(CBUser);
    filters->addWidget(label);
    filters->addWidget(CBUser);
    filters->addSpacing(8);
  } else {
    CBUser->hide();
  }
  // The period: a day back from now until the operator says otherwise.
  const QDateTime now = QDateTime::currentDateTime();
  // Minutes are the finest step shown, while the values set below carry seconds too; ApplyFilter
  // evens that out.
  const QString format24 = QLocale().dateFormat(QLocale::ShortFormat) + " HH:mm";
  CBFrom = new QCheckBox(QStringLiteral("Od:"), this);
  CBFrom->setObjectName("CBFrom");
  DTFrom = new QDateTimeEdit(now.addDays(-1), this);
  DTFrom->setObjectName("DTFrom");
  DTFrom->setDisplayFormat(format24);
  DTFrom->setCalendarPopup(true);
  CBTo = new QCheckBox(QStringLiteral("Do:"), this);
  CBTo->setObjectName("CBTo");
  DTTo = new QDateTimeEdit(now, this);
  DTTo->setObjectName("DTTo");
  DTTo->setDisplayFormat(format24);
  DTTo->setCalendarPopup(true);
  // With a device and a user to choose, the period goes on a line of its own: in one line the
  // lists would be cut to a few letters.
  QHBoxLayout* period = filters;
  if (shape.HasDevices() && shape.HasUsers()) {
    filters->addStretch(1);
    period = new QHBoxLayout;
    period->setContentsMargins(0, 0, 0, 0);
  }
  period->addWidget(CBFrom);
  period->addWidget(DTFrom);
  period->addSpacing(4);
  period->addWidget(CBTo);
  period->addWidget(DTTo);
  CBOnlyAlarms = new QCheckBox(QStringLiteral("Tylko alarmy"), this);
  CBOnlyAlarms->setObjectName("CBOnlyAlarms");
  CBOnlyAlarms->setToolTip(QStringLiteral("Bez zapisów o nieodebranych odpowiedziach"));
  if (shape.HasAlarms()) {
    period->addSpacing(8);
    period->addWidget(CBOnlyAlarms);
  } else {
    CBOnlyAlarms->hide();
  }
  period->addStretch(1);

  LStatus = new QLabel(this);
  LStatus->setObjectName("LStatus");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->setSpacing(4);
  layout->addLayout(filters);
  // When the period shares the first line it is the same layout object as filters, which must not
  // be added twice.
  if (period != filters) layout->addLayout(period);
  layout->addWidget(grid_, 1);
  layout->addWidget(LStatus);

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PopupMenu");
  ActCopy = PopupMenu->addAction(QStringLiteral("Kopiuj"));
  ActCopy->setShortcut(QKeySequence::Copy);
  // The shortcut works only while the grid or a child of it has the focus, so other widgets in the
  // window keep their own Copy. That is also why the action is added to the grid as well as to the
  // menu.
  ActCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  grid_->addAction(ActCopy);
  ActExportSelected = PopupMenu->addAction(QStringLiteral("Eksportuj zaznaczone..."));
  ActExportAll = PopupMenu->addAction(QStringLiteral("Eksportuj wszystkie..."));
  connect(ActCopy, &QAction::triggered, this, &TRecordView::CopyClick);
  connect(ActExportSelected, &QAction::triggered, this, [this] { ExportClick(true); });
  connect(ActExportAll, &QAction::triggered, this, [this] { ExportClick(false); });
  connect(grid_, &TRecordGrid::ContextMenuRequested, this, [this](const QPoint& at) {
    // Brings the enabled states up to date with the selection and row count before the menu is
    // seen.
    UpdateActions();
    PopupMenu->popup(at);
  });
  connect(grid_, &TRecordGrid::SelectionChanged, this, &TRecordView::UpdateActions);

  connect(model_, &TRecordModel::CatalogueChanged, this, &TRecordView::RefreshCatalogue);
  connect(model_, &TRecordModel::ProgressChanged, this, &TRecordView::UpdateStatus);
  connect(model_, &TRecordModel::ModelReset, this, &TRecordView::UpdateStatus);
  // The activated signal comes only from the operator's choice, not from code. RefreshCatalogue
  // can therefore clear and refill the lists without setting the filter again.
  connect(CBDevice, qOverload<int>(&QComboBox::activated), this, &TRecordView::ApplyFilter);
  connect(CBUser, qOverload<int>(&QComboBox::activated), this, &TRecordView::ApplyFilter);
  connect(CBOnlyAlarms, &QCheckBox::toggled, this, &TRecordView::ApplyFilter);
  connect(CBFrom, &QCheckBox::toggled, this, &TRecordView::ApplyFilter);
  connect(CBTo, &QCheckBox::toggled, this, &TRecordView::ApplyFilter);
  // Editing a date whose box is not ticked changes nothing in the filter, so the model is left
  // alone.
  connect(DTFrom, &QDateTimeEdit::dateTimeChanged, this, [this] {
    if (CBFrom->isChecked()) ApplyFilter();
  });
  connect(DTTo, &QDateTimeEdit::dateTimeChanged, this, [this] {
    if (CBTo->isChecked()) ApplyFilter();
  });
  UpdateActions();
  UpdateStatus();
}

// Defined here because ownPrompts_ needs the complete TOperatorPrompts to delete it, and the
// header only declares that type.
TRecordView::~TRecordView() = default;

// Prompts set from outside win and are not owned, so they must outlive their use here. Otherwise
// message boxes are made on first need and kept for later calls.
TOperatorPrompts& TRecordView::Prompts() {
  if (prompts_) return *prompts_;
  if (!ownPrompts_) ownPrompts_ = std::make_unique<TMessageBoxPrompts>(this);
  return *ownPrompts_;
}

bool TRecordView::OpenFile(const QString& path, QString* error) {
  return model_->OpenFile(path, error);
}

void TRecordView::OpenBytes(const QByteArray& bytes) {
  model_->Open(TByteSource::Bytes(bytes));
}

void TRecordView::Close() {
  model_->Close();
}

// Starts from a fresh filter each time, so a control that is off leaves its field at the default
// instead of keeping an earlier value.
void TRecordView::ApplyFilter() {
  TRecordFilter filter;
  const QVariant device = CBDevice->currentData();
  if (device.isValid()) filter.Device = device.toInt();
  const QVariant user = CBUser->currentData();
  if (user.isValid()) filter.User = user.toByteArray();
  if (CBFrom->isChecked()) {
    QDateTime from = DTFrom->dateTime();
    // Drops the seconds, which the control does not show: a start of 10:15:42 appears as 10:15 and
    // must take in records from 10:15:00.
    from.setTime(QTime(from.time().hour(), from.time().minute()));
    filter.From = StampOf(from);
  }
  // To the end of the minute shown.
  if (CBTo->isChecked()) {
    QDateTime to = DTTo->dateTime();
    // An end shown as 10:15 becomes 10:15:59.999, so records from within that minute still pass.
    to.setTime(QTime(to.time().hour(), to.time().minute(), 59, 999));
    filter.To = StampOf(to);
  }
  filter.OnlyAlarms = CBOnlyAlarms->isChecked();
  model_->SetFilter(filter);
}

void TRecordView::RefreshCatalogue() {
  // The device and user lists grow as the file is read; the choice made stays.
  const QVariant device = CBDevice->currentData();
  CBDevice->clear();
  CBDevice->addItem(QStringLiteral("Wszystkie urządzenia"));
  for (const auto& [key, name] : model_->Devices()) CBDevice->addItem(name, key);
  // findData gives -1 for a key that is not in the list; max turns that into 0, the item for all
  // devices.
  CBDevice->setCurrentIndex(std::max(0, CBDevice->findData(device)));
  const QVariant user = CBUser->currentData();
  CBUser->clear();
  CBUser->addItem(QStringLiteral("Wszyscy użytkownicy"));
  // The item shows the name but carries its code page 1250 bytes, the form ApplyFilter puts in the
  // filter.
  for (const QString& name : model_->Users()) CBUser->addItem(name, ToCp1250(name));
  CBUser->setCurrentIndex(std::max(0, CBUser->findData(user)));
}

void TRecordView::UpdateStatus() {
  // Failure is tested first, so its reason is shown whether or not the model counts as open.
  if (model_->Failed()) {
    LStatus->setText(QStringLiteral("Nie można odczytać pliku: ") + model_->Error());
  } else if (!model_->IsOpen()) {
    LStatus->clear();
  } else if (!model_->Complete()) {
    // Progress is a fraction cut down to whole percent: 0.427 shows as 42%, and 100% does not
    // appear before the fraction reaches 1.
    LStatus->setText(QStringLiteral("Wczytywanie pliku... %1% (wpisów: %2)")
                         .arg(int(model_->Progress() * 100))
                         .arg(Grouped(model_->RecordCount())));
  } else {
    LStatus->setText(QStringLiteral("Wpisów w pliku: %1, wierszy: %2")
                         .arg(Grouped(model_->RecordCount()), Grouped(model_->RowCount())));
  }
  UpdateActions();
}

void TRecordView::UpdateActions() {
  const bool selected = !grid_->Selection().IsEmpty();
  ActCopy->setEnabled(selected);
  ActExportSelected->setEnabled(selected);
  ActExportAll->setEnabled(model_->RowCount() > 0);
}

bool TRecordView::WaitComplete() {
  // Events run during the wait, so the file may be closed meanwhile; without the IsOpen test the
  // wait would go on for a file that is gone. Only an open, completely read file gives true.
  PumpUntil([this] { return !model_->IsOpen() || model_->Complete() || model_->Failed(); }, -1);
  return model_->IsOpen() && model_->Complete();
}

// Walks the rows, selected or all, with the model held still; a long walk shows its progress
// and can be cancelled (false).
template <typename Take>
bool TRecordView::ForEachRow(bool selectedOnly, Take take) {
  // Selected rows are already in the model, so only a walk over all rows has to wait for the rest
  // of the file.
  if (!selectedOnly) WaitComplete();
  // Paused after the wait, which needs the model to go on reading. Row numbers must stay put from
  // here on, because PumpMessages below lets other events in during the walk.
  model_->SetPaused(true);
  std::vector<std::pair<int64_t, int64_t>> ranges;
  if (selectedOnly)
    ranges = grid_->Selection().Ranges();
  else if (model_->RowCount() > 0)
    ranges.push_back({0, model_->RowCount() - 1});
  // Ranges include both ends, hence the + 1: rows 3 to 7 are five rows.
  int64_t total = 0;
  for (const auto& range : ranges) total += range.second - range.first + 1;
  std::unique_ptr<QProgressDialog> progress;
  if (total > kRowsWithoutProgress) {
    progress = std::make_unique<QProgressDialog>(QStringLiteral("Zapisywanie wierszy..."),
                                                 QStringLiteral("Anuluj"), 0, 1000, this);
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(300);
  }
  int64_t done = 0;
  bool whole = true;
  for (const auto& range : ranges) {
    for (int64_t row = range.first; row <= range.second && whole; ++row) {
      // The callback ends the walk by returning false, as a failed write does; the outer loop then
      // runs through the remaining ranges without taking a row.
      whole = take(row);
      // Rows are counted only when there is a dialog, and events are pumped once per 2000 rows to
      // keep the walk fast. The bar has 1000 steps: after 2000 of 50000 rows it stands at 40.
      if (progress && ++done % 2000 == 0) {
        progress->setValue(int(done * 1000 / total));
        PumpMessages();
        if (progress->wasCanceled()) whole = false;
      }
    }
  }
  // Reached after a cancelled walk too, so the model does not stay paused.
  model_->SetPaused(false);
  return whole;
}

// Titles A and B give "A", TAB, "B", TAB, CR LF, matching the cells of RowLine. The empty string
// for record formats means no line at all, not a blank one.
QString TRecordView::HeaderLine() const {
  if (model_->Format().ExportsRecords()) return QString();
  QString line;
  for (const QString& title : model_->Format().Columns()) line += title + '\t';
  return line + "\r\n";
}

QByteArray TRecordView::RowLine(int64_t row) {
  // The record's bytes are passed on without conversion. Its own line end is taken off first, so
  // that the line does not end twice.
  if (model_->Format().ExportsRecords()) return WithoutLineEnd(model_->RecordBytes(row)) + "\r\n";
  QString line;
  for (const QString& cell : model_->Row(row).Cells) line += cell + '\t';
  return ToCp1250(line + "\r\n");
}

QString TRecordView::RowsText(bool selectedOnly) {
  // Gathered in code page 1250 and decoded at the end, so the text holds the same characters an
  // export would write.
  QByteArray text = ToCp1250(HeaderLine());
  ForEachRow(selectedOnly, [&](int64_t row) {
    text += RowLine(row);
    return true;
  });
  return FromCp1250(text);
}

// Returns false with an empty error when the operator cancels, which ExportClick takes as nothing
// to report. The error pointer is written without a check and must not be null.
bool TRecordView::ExportRows(const QString& path, bool selectedOnly, QString* error) {
  // QSaveFile writes to a temporary file and puts it in place on commit, so a file already at the
  // path keeps its content until the export has succeeded.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    *error = file.errorString();
    return false;
  }
  file.write(ToCp1250(HeaderLine()));
  const bool whole =
      ForEachRow(selectedOnly, [&](int64_t row) { return file.write(RowLine(row)) >= 0; });
  // A cancelled or failed export leaves no file behind.
  if (!whole) {
    *error = file.error() != QFileDevice::NoError ? file.errorString() : QString();
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    *error = file.errorString();
    return false;
  }
  return true;
}

void TRecordView::CopyClick() {
  const int64_t count = grid_->Selection().Count();
  // With nothing selected the clipboard keeps what it had.
  if (count == 0) return;
  // The text is built whole in memory, hence the limit; exactly kCopyLimit rows may still be
  // copied.
  if (count > kCopyLimit) {
    Prompts().ShowWarning(QStringLiteral("Zaznaczono %1 wierszy, a do schowka można skopiować "
                                         "najwyżej %2.\r\nUżyj eksportu.")
                              .arg(Grouped(count), Grouped(kCopyLimit)));
    return;
  }
  QApplication::clipboard()->setText(RowsText(true));
}

void TRecordView::ExportClick(bool selectedOnly) {
  const QString suggested = QDir::home().filePath(ExportName);
  const QString path = ChooseExportFile ? ChooseExportFile(suggested)
                                        : QFileDialog::getSaveFileName(
                                              this, QStringLiteral("Eksportuj wiersze"), suggested,
                                              QStringLiteral("Pliki tekstowe (*.txt)"));
  // An empty path means the operator closed the dialog without choosing.
  if (path.isEmpty()) return;
  QString error;
  if (ExportRows(path, selectedOnly, &error)) {
    Prompts().ShowInformation(QStringLiteral("Wyeksportowano wiersze do pliku!"));
  } else if (!error.isEmpty()) {
    Prompts().ShowError(
        QStringLiteral("Wyeksportowanie nie powiodło się: %1: %2").arg(path, error));
  }
}

void TRecordView::Print(QPrinter& printer) {
  WaitComplete();
  QPainter painter;
  if (!painter.begin(&printer)) return;
  QFont font = this->font();
  font.setPointSizeF(9);
  painter.setFont(font);
  // Measured for the printer rather than the screen, so that line heights are in the same pixels
  // as the page rectangle.
  const QFontMetrics metrics(font, &printer);
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const int lineHeight = metrics.lineSpacing();
  int y = 0;
  ForEachRow(false, [&](int64_t row) {
    const QStringList cells = model_->Row(row).Cells;
    // value(0) gives an empty string for a row without cells, where cells[0] would be out of
    // range.
    QString line = cells.value(0);
    for (int i = 1; i < cells.size(); ++i) line += " \t" + cells[i];
    // Breaks before a line that would not fit whole: with a height of 1000 and lines of 30, 33
    // lines end at 990 and the next starts a new page.
    if (y + lineHeight > page.height()) {
      printer.newPage();
      y = 0;
    }
    // A row takes exactly one line, as y advances by a single lineHeight; long text is not
    // wrapped.
    painter.drawText(QRect(0, y, page.width(), lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs | Qt::TextSingleLine,
                     line);
    y += lineHeight;
    return true;
  });
  painter.end();
}

}  // namespace scopera
