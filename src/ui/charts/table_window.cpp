#include "table_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "charts/sample_table_model.h"
#include "devices/device.h"

namespace scopera {

namespace {

constexpr int kGridLineWidth = 1;

// The grid's own look: white cells, the time column silver like the header, the selected row a
// shade darker; numbers black or navy, anything else olive; every text centred.
class TCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const bool fixed = index.column() == 0;
    const bool selected = option.state & QStyle::State_Selected;
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->save();
    painter->fillRect(option.rect, CellBackground(fixed, selected));
    painter->setFont(option.font);
    painter->setPen(fixed ? QColor(Qt::black) : CellTextColor(text));
    painter->drawText(option.rect, Qt::AlignCenter, text);
    painter->restore();
  }
};

int TextWidth(const QFont& font, const QString& text) {
  return QFontMetrics(font).horizontalAdvance(text);
}

}  // namespace

TFTable::TFTable(TKVRDevice& device, const QFont& font, QWidget* parent)
    : QWidget(parent), device_(&device), columns_(BuildColumns(device)) {
  setObjectName("TFTable");  // the section of its layout
  setFont(font);
  setWindowTitle(QString::fromUtf8("Tabela próbek - %1").arg(device.Name));
  resize(640, 400);
  BuildGrid();
  bar_ = new QScrollBar(Qt::Vertical, this);
  bar_->setObjectName("SampleBar");
  bar_->setRange(0, 0);
  bar_->setSingleStep(1);
  bar_->setPageStep(1);
  status_ = new QLabel(this);
  status_->setObjectName("StatusBar1");
  status_->setFrameShape(QFrame::StyledPanel);
  status_->setFrameShadow(QFrame::Sunken);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(grid_, 1);
  row->addWidget(bar_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(row, 1);
  layout->addWidget(status_);

  // However the operator moves the bar (a drag, the arrows, a click in the trough, the wheel,
  // the keys), the rows follow; the station sets it quietly.
  connect(bar_, &QAbstractSlider::valueChanged, this,
          [this](int position) { BarMoved(position, !bar_->isSliderDown()); });
  connect(bar_, &QAbstractSlider::sliderReleased, this, [this] { BarMoved(bar_->value(), true); });
  // The grid's own scrolling has nothing to show: every row is in view. Its wheel and paging
  // keys move the bar instead.
  grid_->installEventFilter(this);
  grid_->viewport()->installEventFilter(this);

  menu_ = new QMenu(this);
  menu_->setObjectName("DT_PopupMenu");
  QAction* show = menu_->addAction(QString::fromUtf8("Pokaż na wykresie"));
  connect(show, &QAction::triggered, this, &TFTable::ShowOnChart);
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { menu_->popup(grid_->viewport()->mapToGlobal(pos)); });
  ResizeHandling();
}

void TFTable::BuildGrid() {
  model_ = new TSampleTableModel(columns_, this);
  grid_ = new QTableView(this);
  grid_->setObjectName("SG1");
  grid_->setModel(model_);
  grid_->setItemDelegate(new TCellDelegate(grid_));
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->verticalHeader()->hide();
  rowHeight_ = QFontMetrics(font()).height() + 6;
  // A row is its height plus the grid line below it, which Qt draws inside the row: with the
  // line left out the rows were a pixel short each, and a tall window kept rows blank below them.
  grid_->verticalHeader()->setMinimumSectionSize(1);
  grid_->verticalHeader()->setDefaultSectionSize(rowHeight_ + kGridLineWidth);
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QHeaderView* header = grid_->horizontalHeader();
  header->setFixedHeight(rowHeight_ + kGridLineWidth);
  header->setSectionsMovable(true);
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignCenter);
  header->setStyleSheet(
      "QHeaderView::section { background-color: rgb(192,192,192); color: black; "
      "border: 0px; border-right: 1px solid gray; border-bottom: 1px solid gray; }");
  header->resizeSection(0,
                        TextWidth(font(), "  " + DefaultDateTimeText(FromTDateTime(Now())) + "  "));
  const int narrowest = TextWidth(font(), "  -1234.4  ");
  for (size_t i = 0; i < columns_.size(); ++i)
    header->resizeSection(int(i) + 1,
                          std::max(TextWidth(font(), columns_[i].Caption + "    "), narrowest));
  connect(header, &QHeaderView::sectionMoved, this, &TFTable::ColumnMoved);
}

QString TFTable::StatusText() const {
  return status_->text();
}

QString TFTable::CellText(int column, int row) const {
  return model_->Text(row - 1, grid_->horizontalHeader()->logicalIndex(column));
}

void TFTable::SetRowCount(int rows) {
  rowCount_ = std::max(rows, 1);
  model_->SetRows(rowCount_ - 1);
  // A click in the trough pages by the rows in view.
  bar_->setPageStep(std::max(rowCount_ - 1, 1));
}

void TFTable::ResizeHandling() {
  if (!bar_) return;  // still being built
  // As many rows as the grid has room for, counted from its own viewport: a count from the
  // window's height and fixed margins left rows blank or cut under other styles, fonts and
  // scales.
  const int fit = std::max(grid_->viewport()->height() / (rowHeight_ + kGridLineWidth), 0);
  const int records = device_ ? device_->RecCount : 0;
  const int before = rowCount_;
  SetRowCount(records < fit ? records + 1 : fit + 1);
  // A table made taller shows records in its new rows at once, where the bar stands; the bar
  // itself moves only with the operator or the next update.
  if (rowCount_ != before && !samples_.empty() && device_ && !closed_) {
    const int position = bar_->value();
    Read(records - position - rowCount_ - 1, records - position);
    ShowRange(position);
    Fill();
  }
}

void TFTable::Read(int first, int last) {
  if (!device_) return;
  TSampleRead read = device_->ReadSampleRange(first, last);
  samples_ = std::move(read.Samples);
  newestRead_ = std::min(last, int(device_->RecCount)) - 1;
  firstRecTimeRead_ = device_->FirstRecTime;
}

// A table reads two records more than its rows show, the oldest two. Were the bar to stop where
// those two are the first records read, as it once did, the two oldest records of the file
// could never be seen: it goes on until the last row shows the oldest record.
int TFTable::Maximum() const {
  const int records = device_ ? device_->RecCount : 0;
  const int shown = rowCount_ - 1;
  return records > shown ? records - shown : 0;
}

void TFTable::ShowRange(int position) {
  const int records = device_ ? device_->RecCount : 0;
  status_->setText(QString::fromUtf8("Zakres próbek: <%1..%2>")
                       .arg(std::max(records - position - rowCount_ - 1, 0))
                       .arg(records - position));
}

// The bar counts back from the newest record, so a record stored while the table is paged back
// would move every row one forward. The bar moves back by as many records instead, and the
// rows stay the ones the operator is reading.
void TFTable::KeepShownRows() {
  if (samples_.empty() || !device_) return;
  const int records = device_->RecCount;
  int newest = newestRead_;
  if (device_->FirstRecTime != firstRecTimeRead_) {
    // The file is full and went round: the oldest records gave way and every index moved.
    // The newest row shown is found again by its time.
    constexpr TDateTime kPastAnyRecord = 1e6;
    newest = device_->ReadSamplesByTime(samples_.back().SampleTime, kPastAnyRecord, kPastAnyRecord)
                 .FirstIndex;
    if (newest < 0) return;  // nothing that old is left: the rows stay as they are
    firstRecTimeRead_ = device_->FirstRecTime;
  }
  newestRead_ = newest;
  const int position = std::max(records - 1 - newest, 1);
  const QSignalBlocker quiet(bar_);
  if (bar_->maximum() < position) bar_->setMaximum(position);
  bar_->setValue(position);
  ShowRange(position);
}

// The rows show the records just read, the newest on top; with none read the grid stays as it
// was. Each column's values are the ones of its own register wherever the operator moved it.
void TFTable::Fill() {
  if (!samples_.empty()) model_->Show(samples_);
}

void TFTable::UpdateTable(TChangeFlags flags) {
  if (closed_ || !device_ || !(flags & dcPassDone)) return;
  const int records = device_->RecCount;
  const int rows = rowCount_;
  const bool pagedBack = bar_->value() != 0;
  {
    const QSignalBlocker quiet(bar_);
    bar_->setMaximum(Maximum());
  }
  if (pagedBack) {
    KeepShownRows();  // the table stays where it is
    return;
  }
  Read(records - rows - 1, records);
  setWindowTitle(QString::fromUtf8("Tabela próbek - %1").arg(device_->Name));
  ShowRange(0);
  Fill();
}

void TFTable::SetHints(const QString& text) {
  setToolTip(text);
  bar_->setToolTip(text);
  grid_->setToolTip(text);
}

void TFTable::BarMoved(int position, bool end) {
  if (closed_ || !device_) return;
  const int records = device_->RecCount;
  const int rows = rowCount_;
  Read(records - position - rows - 1, records - position);
  // A bar beyond the end (the window grew since its maximum was set) is pulled back once the
  // records asked for are read.
  const int limit = Maximum();
  if (position > limit) {
    position = limit;
    const QSignalBlocker quiet(bar_);
    bar_->setValue(position);
  }
  ShowRange(position);
  Fill();
  if (end) {
    SetHints(QString());
    QToolTip::hideText();
  } else {
    const QString hint = QString::fromUtf8("Numer próbki: %1").arg(records - position);
    SetHints(hint);
    if (bar_->isVisible()) QToolTip::showText(QCursor::pos(), hint, bar_);
  }
}

void TFTable::MoveBy(int rows) {
  // Through the bar's value: the rows follow as for any movement of it.
  bar_->setValue(std::clamp(bar_->value() + rows, bar_->minimum(), bar_->maximum()));
}

bool TFTable::eventFilter(QObject* watched, QEvent* event) {
  if (closed_ || !grid_) return QWidget::eventFilter(watched, event);
  // The grid's room changes with the window and with its horizontal bar coming and going.
  if (watched == grid_->viewport() && event->type() == QEvent::Resize) ResizeHandling();
  if (watched == grid_->viewport() && event->type() == QEvent::Wheel) {
    // Lines a notch, as any table scrolls; a wheel of finer steps adds them up to a notch.
    constexpr int kNotch = 120;
    wheelDelta_ += static_cast<QWheelEvent*>(event)->angleDelta().y();
    const int notches = wheelDelta_ / kNotch;
    wheelDelta_ -= notches * kNotch;
    if (notches != 0) MoveBy(-notches * QApplication::wheelScrollLines());
    return true;
  }
  if (watched == grid_ && event->type() == QEvent::KeyPress) {
    const int page = std::max(rowCount_ - 1, 1);
    const int current = grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_PageUp:
        MoveBy(-page);
        return true;
      case Qt::Key_PageDown:
        MoveBy(page);
        return true;
      case Qt::Key_Home:  // the oldest sample
        MoveBy(bar_->maximum());
        return true;
      case Qt::Key_End:  // the newest
        MoveBy(-bar_->value());
        return true;
      // The arrows move the selected row; beyond the rows in view they bring the next one in.
      case Qt::Key_Up:
        if (current > 0) break;
        MoveBy(-1);
        return true;
      case Qt::Key_Down:
        if (current < 0 || current < rowCount_ - 2) break;
        MoveBy(1);
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFTable::ScrollTo(int maximum, int position) {
  {
    const QSignalBlocker quiet(bar_);
    bar_->setMaximum(std::max(maximum, 0));
    bar_->setValue(position);
  }
  BarMoved(position, true);
}

void TFTable::ColumnMoved(int logical, int from, int to) {
  // The time stays the first column.
  if (from == 0 || to == 0) {
    const QSignalBlocker quiet(grid_->horizontalHeader());
    grid_->horizontalHeader()->moveSection(to, from);
    return;
  }
  Q_UNUSED(logical);
  MoveColumn(columns_, from, to);
}

void TFTable::ShowOnChart() {
  if (closed_ || !device_ || !OpenMonitor) return;
  if (samples_.empty())
    OpenMonitor(*device_, 0, 0);
  else
    OpenMonitor(*device_, samples_.front().SampleTime, samples_.back().SampleTime);
}

void TFTable::ShowFromRecord(int first) {
  if (!device_) return;
  const int records = device_->RecCount;
  const int rows = RowCount();
  int position = records - first - rows + 1;
  int maximum = Maximum();
  if (maximum == 0) {
    maximum = 0;
    position = 0;
  }
  ScrollTo(maximum, position);
}

void TFTable::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ResizeHandling();
  // A table opened on a quiet link shows the newest records at once, not only after the next
  // poll pass.
  if (bar_->value() == 0) UpdateTable(dcPassDone);
}

void TFTable::closeEvent(QCloseEvent* event) {
  closed_ = true;
  device_ = nullptr;  // nothing reaches the device once the window has closed
  event->accept();
}

}  // namespace scopera
