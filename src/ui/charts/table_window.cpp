#include "table_window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "charts/sample_table_model.h"
#include "devices/device.h"

namespace scopera {

namespace {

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

  // Only the operator's movements of the bar read; the station sets it quietly.
  connect(bar_, &QAbstractSlider::actionTriggered, this, [this](int action) {
    BarMoved(bar_->sliderPosition(), action != QAbstractSlider::SliderMove);
  });
  connect(bar_, &QAbstractSlider::sliderReleased, this, [this] { BarMoved(bar_->value(), true); });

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
  grid_->verticalHeader()->setMinimumSectionSize(1);
  grid_->verticalHeader()->setDefaultSectionSize(rowHeight_);
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QHeaderView* header = grid_->horizontalHeader();
  header->setFixedHeight(rowHeight_);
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
}

void TFTable::ResizeHandling() {
  if (!bar_) return;  // still being built
  const int lineWidth = 1;
  const int q = (height() - lineWidth - 12) / (rowHeight_ + lineWidth);
  const int records = device_ ? device_->RecCount : 0;
  const int before = rowCount_;
  SetRowCount(records < q - 2 ? records + 1 : q - 1);
  // A table made taller shows records in its new rows at once, where the bar stands; the bar
  // itself moves only with the operator or the next update.
  if (rowCount_ != before && !samples_.empty() && device_ && !closed_) {
    const int position = bar_->value();
    Read(records - position - rowCount_ - 1, records - position);
    status_->setText(QString::fromUtf8("Zakres próbek: <%1..%2>")
                         .arg(records - position - rowCount_ - 1)
                         .arg(records - position));
    Fill();
  }
}

void TFTable::Read(int first, int last) {
  if (!device_) return;
  TSampleRead read = device_->ReadSampleRange(first, last);
  samples_ = std::move(read.Samples);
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
  {
    const QSignalBlocker quiet(bar_);
    bar_->setMaximum(rows + 1 < records ? records - rows - 1 : 0);
  }
  if (bar_->value() != 0) return;  // paged back: the table stays where it is
  Read(records - rows - 1, records);
  setWindowTitle(QString::fromUtf8("Tabela próbek - %1").arg(device_->Name));
  status_->setText(
      QString::fromUtf8("Zakres próbek: <%1..%2>").arg(records - rows - 1).arg(records));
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
  const int limit = std::max(records - rows - 1, 0);
  if (position > limit) {
    position = limit;
    const QSignalBlocker quiet(bar_);
    bar_->setValue(position);
  }
  status_->setText(QString::fromUtf8("Zakres próbek: <%1..%2>")
                       .arg(records - position - rows - 1)
                       .arg(records - position));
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
  int maximum = records - rows - 1;
  if (!(records > rows + 1)) {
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

void TFTable::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ResizeHandling();
}

void TFTable::closeEvent(QCloseEvent* event) {
  closed_ = true;
  device_ = nullptr;  // nothing reaches the device once the window has closed
  event->accept();
}

}  // namespace scopera
