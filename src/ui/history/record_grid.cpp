/*
 * Draws the rows of a record model, either as a table with foldable groups or as plain text lines,
 * fetching just the rows in view. The first row shown is top_, and follow_ keeps the view at its
 * end as rows arrive. Model signals shift the selection, current_, anchor_ and top_ so that they
 * stay on the same records, then UpdateScrollBars brings the bars into line. Mouse and keys mostly
 * go through MoveCurrent, which changes selection and current row together and scrolls the row
 * into view. A value of -1 in current_ or anchor_ means no row.
 */
#include "record_grid.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <limits>

#include "history/record_model.h"

namespace scopera {

namespace {
constexpr int kArrow = 16;  // the place of a folded row's arrow, and a member's indent
constexpr int kIcon = 16;
constexpr int kPadding = 4;
constexpr int kLongestDrawn = 2000;  // characters of a line drawn; a damaged line may be huge

// Tabs at every eighth column, as a text editor shows the log in a fixed-width font.
QString ExpandTabs(const QString& line) {
  // The usual line has no tab and is returned without building a copy.
  if (!line.contains('\t')) return line;
  QString expanded;
  expanded.reserve(line.size() + 32);
  for (QChar c : line) {
    // Pads to the next multiple of eight: "ab" and a tab gets 6 blanks, so the next character
    // stands in column 8. At column 8 exactly a tab adds 8 more.
    if (c == '\t')
      expanded += QString(8 - expanded.size() % 8, ' ');
    else
      expanded += c;
  }
  return expanded;
}

// Limits measuring and drawing to 2000 characters and marks the cut with an ellipsis.
QString Drawable(const QString& text) {
  return text.size() > kLongestDrawn ? text.left(kLongestDrawn) + QChar(0x2026) : text;
}
}  // namespace

TRecordGrid::TRecordGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // This model holds nothing but the column titles; the records are drawn straight from model_.
  headerModel_ = new QStandardItemModel(this);
  header_ = new QHeaderView(Qt::Horizontal, this);
  header_->setModel(headerModel_);
  header_->setSectionsClickable(false);
  header_->setStretchLastSection(true);
  header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  connect(header_, &QHeaderView::sectionResized, this, [this] {
    UpdateScrollBars();
    viewport()->update();
  });
  connect(header_, &QHeaderView::geometriesChanged, this, &TRecordGrid::LayoutHeader);
  LayoutHeader();
}

void TRecordGrid::SetModel(TRecordModel* model) {
  // Without this, signals of the previous model would go on shifting the rows of the new one.
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  if (model_) {
    connect(model_, &TRecordModel::RowsInserted, this, &TRecordGrid::RowsInserted);
    connect(model_, &TRecordModel::RowsRemoved, this, &TRecordGrid::RowsRemoved);
    connect(model_, &TRecordModel::RowsMoved, this, &TRecordGrid::RowsMoved);
    // A change inside rows leaves their number alone, so a repaint is enough and the scroll bars
    // stay as they are.
    connect(model_, &TRecordModel::RowsChanged, viewport(), qOverload<>(&QWidget::update));
    connect(model_, &TRecordModel::ModelReset, this, &TRecordGrid::Reset);
    const QStringList columns = model_->Format().Columns();
    headerModel_->setColumnCount(columns.size());
    headerModel_->setHorizontalHeaderLabels(columns);
    folds_ = model_->Format().Folds();
  }
  Reset();
}

void TRecordGrid::SetIcons(const QList<QPixmap>& icons) {
  icons_ = icons;
  viewport()->update();
}

void TRecordGrid::SetTextMode(bool text) {
  textMode_ = text;
  // ExpandTabs counts characters, so its columns line up only in a fixed-width font.
  if (text) setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  header_->setVisible(!text);
  LayoutHeader();
  UpdateScrollBars();
}

void TRecordGrid::SetColumnWidths(const QList<int>& widths) {
  for (int column = 0; column < widths.size(); ++column)
    header_->resizeSection(column, widths[column]);
}

int64_t TRecordGrid::Count() const {
  return model_ ? model_->RowCount() : 0;
}

int TRecordGrid::RowHeight() const {
  return fontMetrics().height() + (textMode_ ? 2 : 6);
}

int TRecordGrid::VisibleRows() const {
  // Rounds up, so a partly visible last row counts: a viewport of 100 pixels with rows of 18 gives
  // 6, while 5 fit completely.
  return (viewport()->height() + RowHeight() - 1) / RowHeight();
}

// The end that is followed is row 0 in the table and the last full page in text mode. With 1000
// lines and 5 full rows, text mode is at its end from top_ 995 on.
bool TRecordGrid::AtEnd() const {
  if (!textMode_) return top_ == 0;
  return top_ >= Count() - viewport()->height() / RowHeight();
}

void TRecordGrid::Reset() {
  selection_.Clear();
  current_ = anchor_ = -1;
  top_ = 0;
  // Has to be set before UpdateScrollBars, which in text mode then moves top_ from 0 to the last
  // page.
  follow_ = true;
  // Painting measures the new lines and widens this again.
  textWidth_ = 0;
  UpdateScrollBars();
  viewport()->update();
  emit SelectionChanged();
}

void TRecordGrid::LayoutHeader() {
  if (textMode_) {
    setViewportMargins(0, 0, 0, 0);
    return;
  }
  const int height = header_->sizeHint().height();
  // The header lies in this margin above the viewport. The margin is set before the viewport's
  // geometry is read, because it moves the viewport down.
  setViewportMargins(0, height, 0, 0);
  const QRect area = viewport()->geometry();
  header_->setGeometry(area.left(), area.top() - height, area.width(), height);
}

void TRecordGrid::UpdateScrollBars() {
  // At least 1, so that a viewport lower than one row still gives a usable page step.
  const int fullRows = std::max(1, viewport()->height() / RowHeight());
  if (follow_) top_ = textMode_ ? std::max<int64_t>(0, Count() - fullRows) : 0;
  const int64_t maxTop = std::max<int64_t>(0, Count() - fullRows);
  // Rows may have gone or the viewport grown, so top_ is brought back to where the last page is
  // still full: at most 995 for 1000 rows and 5 full ones.
  top_ = std::clamp<int64_t>(top_, 0, maxTop);
  QScrollBar* bar = verticalScrollBar();
  // Unblocked, setRange and setValue would come back through scrollContentsBy, which takes top_
  // from the bar and decides follow_ anew in the middle of this update.
  const QSignalBlocker block(bar);
  // The bar counts in int; larger row numbers are capped for the bar, while top_ itself keeps 64
  // bits.
  bar->setRange(0, int(std::min<int64_t>(maxTop, std::numeric_limits<int>::max())));
  bar->setPageStep(fullRows);
  bar->setSingleStep(1);
  bar->setValue(int(std::min<int64_t>(top_, std::numeric_limits<int>::max())));
  const int width = textMode_ ? textWidth_ : header_->length();
  QScrollBar* across = horizontalScrollBar();
  across->setRange(0, std::max(0, width - viewport()->width()));
  across->setPageStep(viewport()->width());
  across->setSingleStep(20);
  // The header is a separate widget and does not scroll along by itself.
  header_->setOffset(across->value());
}

void TRecordGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  LayoutHeader();
  UpdateScrollBars();
}

void TRecordGrid::scrollContentsBy(int dx, int dy) {
  if (dy != 0) {
    // The bar counts rows, not pixels, so its value is the top row directly. Scrolling away from
    // the end stops following, and coming back to it starts it again.
    top_ = verticalScrollBar()->value();
    follow_ = AtEnd();
  }
  if (dx != 0) header_->setOffset(horizontalScrollBar()->value());
  viewport()->update();
}

void TRecordGrid::SetTop(int64_t row) {
  const int fullRows = std::max(1, viewport()->height() / RowHeight());
  top_ = std::clamp<int64_t>(row, 0, std::max<int64_t>(0, Count() - fullRows));
  // Decided from the clamped top_ and before UpdateScrollBars, which would pull the view back to
  // the end if follow_ were still set.
  follow_ = AtEnd();
  UpdateScrollBars();
  viewport()->update();
}

void TRecordGrid::ScrollToRow(int64_t row) {
  const int fullRows = std::max(1, viewport()->height() / RowHeight());
  // Moves the view no further than needed: with 5 full rows and top_ 10, row 20 gives top_ 16, so
  // it becomes the last full row.
  if (row < top_)
    SetTop(row);
  else if (row >= top_ + fullRows)
    SetTop(row - fullRows + 1);
}

// ---- rows coming and going ------------------------------------------------------------------

void TRecordGrid::RowsInserted(qint64 first, qint64 count) {
  selection_.Inserted(first, count);
  // The guard keeps -1, no row, from being shifted into a real row number.
  if (current_ >= 0) current_ = TRowSelection::RowInserted(current_, first, count);
  if (anchor_ >= 0) anchor_ = TRowSelection::RowInserted(anchor_, first, count);
  // Keeps the operator's rows in place: with top_ at 100, three rows inserted at 0 make it 103.
  // While following, UpdateScrollBars sets top_ instead.
  if (!follow_ && first <= top_) top_ += count;
  UpdateScrollBars();
  viewport()->update();
}

void TRecordGrid::RowsRemoved(qint64 first, qint64 count) {
  selection_.Removed(first, count);
  if (current_ >= 0) current_ = TRowSelection::RowRemoved(current_, first, count);
  if (anchor_ >= 0) anchor_ = TRowSelection::RowRemoved(anchor_, first, count);
  // Removing 10 rows from 0 takes top_ from 100 to 90. Removing 10 from 95 would give 90 as well,
  // but the view stops at 95, the first row after the gap.
  if (!follow_ && first < top_) top_ = std::max<int64_t>(first, top_ - count);
  UpdateScrollBars();
  viewport()->update();
  emit SelectionChanged();
}

void TRecordGrid::RowsMoved(qint64 from, qint64 count, qint64 to) {
  selection_.Moved(from, count, to);
  if (current_ >= 0) current_ = TRowSelection::RowMoved(current_, from, count, to);
  if (anchor_ >= 0) anchor_ = TRowSelection::RowMoved(anchor_, from, count, to);
  // The view stays with the record at its top, not with that record's old row number.
  if (!follow_) top_ = TRowSelection::RowMoved(top_, from, count, to);
  UpdateScrollBars();
  viewport()->update();
}

// ---- drawing -----------------------------------------------------------------------------

int TRecordGrid::FirstColumnWidth(const QString& widest) const {
  // Allows for the deepest indent, so members of a group fit too. With folds and icons this is 32
  // + 18 + text + 10 pixels; without either, text + 10.
  return Indent(1) + (icons_.isEmpty() ? 0 : kIcon + 2) + fontMetrics().horizontalAdvance(widest) +
         2 * kPadding + 2;
}

int TRecordGrid::CellWidth(const QString& text) const {
  return fontMetrics().horizontalAdvance(text) + 2 * kPadding + 2;
}

int TRecordGrid::Indent(int level) const {
  // A group's head is indented by 16 pixels, which hold its arrow, and a member by 32; a format
  // without folds has no indent.
  return folds_ ? kArrow * (1 + level) : 0;
}

void TRecordGrid::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int height = RowHeight();
  const int64_t count = Count();
  const QPalette& palette = this->palette();
  const int offset = horizontalScrollBar()->value();
  const int width = std::max(viewport()->width(), textMode_ ? textWidth_ : header_->length());
  const QFontMetrics metrics = fontMetrics();
  int widest = textWidth_;
  painted_ = 0;
  firstPainted_ = top_;
  // Starts at top_ and stops at the viewport's lower edge, so the cost depends on the window's
  // height and not on the size of the log. A partly visible last row is drawn as well.
  for (int64_t row = top_; row < count && (row - top_) * height < viewport()->height(); ++row) {
    const int y = int(row - top_) * height;
    const QRect line(-offset, y, width, height);
    const bool selected = selection_.Contains(row);
    // The stripes go by row number, so they move with the rows while scrolling.
    painter.fillRect(line, selected                  ? palette.highlight()
                           : (row % 2 && !textMode_) ? palette.alternateBase()
                                                     : palette.base());
    const TRecordRow shown = model_->Row(row);
    QColor ink = selected ? palette.highlightedText().color() : palette.text().color();
    // Dark red marks a damaged record, except on a selected row, where the highlight's own text
    // colour is kept.
    if (shown.Damaged && !selected) ink = QColor(160, 0, 0);
    painter.setPen(ink);
    if (textMode_) {
      const QString text = Drawable(ExpandTabs(shown.Cells.value(0)));
      painter.drawText(QRect(kPadding - offset, y, width, height), Qt::AlignVCenter | Qt::AlignLeft,
                       text);
      // Measures just the lines drawn, so the horizontal range grows as longer lines come into
      // view and shrinks again only at Reset.
      widest = std::max(widest, metrics.horizontalAdvance(text) + 2 * kPadding);
    } else {
      const int level = model_->Level(row);
      // A folded run's description keeps its count "(N razy)" when it is cut.
      const bool folded = level == 0 && model_->GroupSize(row) > 1;
      for (int column = 0; column < header_->count(); ++column) {
        // This position already includes the header's offset, so cells do not subtract the scroll
        // offset as the text lines do.
        int x = header_->sectionViewportPosition(column);
        int w = header_->sectionSize(column);
        if (column == 0) {
          const int indent = Indent(level);
          if (level == 0 && model_->GroupSize(row) > 1) {
            // A folded row: an arrow to the right, down when it is open.
            const QPointF centre(x + indent - kArrow / 2.0, y + height / 2.0);
            QPolygonF arrow;
            if (model_->IsExpanded(row))
              arrow << centre + QPointF(-4, -2) << centre + QPointF(4, -2)
                    << centre + QPointF(0, 3);
            else
              arrow << centre + QPointF(-2, -4) << centre + QPointF(-2, 4)
                    << centre + QPointF(3, 0);
            // The cell's text still needs the ink pen, which restore() brings back after the arrow
            // is filled without an outline.
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawPolygon(arrow);
            painter.restore();
          }
          x += indent;
          w -= indent;
          // Rows with and without a picture keep their texts in one line.
          if (!icons_.isEmpty()) {
            // An index outside the list draws no picture, yet its place is still left free below.
            if (shown.Icon >= 0 && shown.Icon < icons_.size())
              painter.drawPixmap(x + 2, y + (height - kIcon) / 2, icons_[shown.Icon]);
            x += kIcon + 2;
            w -= kIcon + 2;
          }
        }
        const QString cell = Drawable(shown.Cells.value(column));
        // A narrow first column may have less width than its indent and icon take; the width is
        // then held at 0 instead of going negative.
        painter.drawText(QRect(x + kPadding, y, std::max(0, w - 2 * kPadding), height),
                         Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(cell,
                                            folded && column == model_->Format().SummaryColumn()
                                                ? Qt::ElideMiddle
                                                : Qt::ElideRight,
                                            std::max(0, w - 2 * kPadding)));
      }
    }
    if (row == current_ && hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      // Shifts the left edge back by the scroll offset, so the frame begins at the viewport's edge
      // even when scrolled sideways.
      focus.rect = line.adjusted(offset, 0, 0, -1);
      focus.backgroundColor = selected ? palette.highlight().color() : palette.base().color();
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
    ++painted_;
  }
  if (textMode_ && widest > textWidth_) {
    textWidth_ = widest;
    // Put off until painting is over, since new ranges can show a scroll bar and resize the
    // viewport being painted.
    QTimer::singleShot(0, this, &TRecordGrid::UpdateScrollBars);
  }
}

bool TRecordGrid::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip && model_ && !textMode_) {
    // The whole text of a cell too narrow for it.
    auto* help = static_cast<QHelpEvent*>(event);
    const int64_t row = RowAt(help->pos().y());
    const int column = header_->logicalIndexAt(help->pos().x());
    if (row >= 0 && column >= 0) {
      const QString text = model_->Row(row).Cells.value(column);
      if (fontMetrics().horizontalAdvance(text) + 2 * kPadding + (column == 0 ? Indent(1) : 0) >
          header_->sectionSize(column)) {
        QToolTip::showText(help->globalPos(), text, viewport());
        return true;
      }
    }
    QToolTip::hideText();
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

// ---- the operator's hand -------------------------------------------------------------------

int64_t TRecordGrid::RowAt(int y) const {
  // Needed because integer division rounds towards zero: y of -5 with rows of 18 would otherwise
  // count as the top row.
  if (y < 0) return -1;
  const int64_t row = top_ + y / RowHeight();
  return row < Count() ? row : -1;
}

bool TRecordGrid::OnArrow(int64_t row, int x) const {
  // Only the head of a group with at least two records carries an arrow; the ready checks on mode
  // and folds come first.
  if (textMode_ || !folds_ || model_->Level(row) != 0 || model_->GroupSize(row) < 2) return false;
  const int left = header_->sectionViewportPosition(0);
  return x >= left && x < left + Indent(0);
}

void TRecordGrid::ToggleExpanded(int64_t row) {
  if (model_->Level(row) == 0 && model_->GroupSize(row) > 1)
    model_->SetExpanded(row, !model_->IsExpanded(row));
}

// An invalid row leaves the selection empty; with -1 there is no current or anchor row afterwards
// either.
void TRecordGrid::SelectRow(int64_t row) {
  selection_.Clear();
  if (row >= 0 && row < Count()) selection_.Add(row, row);
  current_ = anchor_ = row;
  viewport()->update();
  emit SelectionChanged();
}

void TRecordGrid::SelectAll() {
  selection_.Clear();
  // The current row and the anchor stay, so a later Shift selection still extends from the earlier
  // anchor.
  if (Count() > 0) selection_.Add(0, Count() - 1);
  viewport()->update();
  emit SelectionChanged();
}

void TRecordGrid::ClearSelection() {
  selection_.Clear();
  viewport()->update();
  emit SelectionChanged();
}

// Moves the current row without touching the selection or the anchor.
void TRecordGrid::SetCurrentRow(int64_t row) {
  current_ = row;
  ScrollToRow(row);
  viewport()->update();
}

void TRecordGrid::MoveCurrent(int64_t row, Qt::KeyboardModifiers modifiers) {
  if (Count() == 0) return;
  // Lets callers pass positions beyond either end, such as one row above the first or a page past
  // the last.
  row = std::clamp<int64_t>(row, 0, Count() - 1);
  if (modifiers & Qt::ShiftModifier) {
    // Without an anchor the range starts at the current row, or at the target itself when there is
    // none. The anchor then stays: from 10, Shift to 14 selects 10 to 14, and Shift to 7 then
    // selects 7 to 10.
    if (anchor_ < 0) anchor_ = current_ < 0 ? row : current_;
    selection_.Clear();
    selection_.Add(anchor_, row);
  } else if (!(modifiers & Qt::ControlModifier)) {
    // With Ctrl alone this branch is skipped: the current row moves and the selection stays, ready
    // for Ctrl+Space.
    selection_.Clear();
    selection_.Add(row, row);
    anchor_ = row;
  }
  current_ = row;
  ScrollToRow(row);
  viewport()->update();
  emit SelectionChanged();
}

void TRecordGrid::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (!model_) return;
  const int64_t row = RowAt(event->position().toPoint().y());
  if (row < 0) return;
  // Tested before the modifiers, so a press on the arrow folds or unfolds and leaves the selection
  // alone.
  if (event->button() == Qt::LeftButton && OnArrow(row, event->position().toPoint().x())) {
    current_ = row;
    ToggleExpanded(row);
    return;
  }
  if (event->button() == Qt::RightButton) {
    // A right press inside the selection keeps it, so the menu can act on all the selected rows;
    // outside it, the row under the mouse becomes the selection.
    if (!selection_.Contains(row)) SelectRow(row);
    current_ = row;
    viewport()->update();
    return;
  }
  if (event->modifiers() & Qt::ControlModifier) {
    selection_.Toggle(row);
    current_ = anchor_ = row;
    viewport()->update();
    emit SelectionChanged();
    return;
  }
  // Passes on Shift alone; the Ctrl case has returned above.
  MoveCurrent(row, event->modifiers() & Qt::ShiftModifier);
}

void TRecordGrid::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !model_ || anchor_ < 0) return;
  const int y = event->position().toPoint().y();
  int64_t row = RowAt(y);
  // Dragging above the viewport goes one row beyond the top, so the view scrolls up a row per
  // mouse move; below the last record it stays on that record.
  if (row < 0) row = y < 0 ? std::max<int64_t>(0, top_ - 1) : Count() - 1;
  MoveCurrent(row, Qt::ShiftModifier);
}

void TRecordGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!model_) return;
  const int64_t row = RowAt(event->position().toPoint().y());
  // The second of two quick presses arrives here and not in mousePressEvent, so on the arrow it
  // toggles once more.
  if (row >= 0 && event->button() == Qt::LeftButton) ToggleExpanded(row);
}

void TRecordGrid::contextMenuEvent(QContextMenuEvent* event) {
  emit ContextMenuRequested(event->globalPos());
}

void TRecordGrid::keyPressEvent(QKeyEvent* event) {
  if (!model_ || Count() == 0) return QAbstractScrollArea::keyPressEvent(event);
  // One row less than fits, so a row of the old page stays in view: 5 full rows give a step of 4.
  const int page = std::max(1, viewport()->height() / RowHeight() - 1);
  const int64_t at = current_ < 0 ? top_ : current_;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  switch (event->key()) {
    case Qt::Key_Up:
      return MoveCurrent(at - 1, modifiers);
    case Qt::Key_Down:
      // With no current row the first press lands on the top visible row instead of skipping it.
      return MoveCurrent(current_ < 0 ? top_ : at + 1, modifiers);
    case Qt::Key_PageUp:
      return MoveCurrent(at - page, modifiers);
    case Qt::Key_PageDown:
      return MoveCurrent(at + page, modifiers);
    case Qt::Key_Home:
      return MoveCurrent(0, modifiers);
    case Qt::Key_End:
      return MoveCurrent(Count() - 1, modifiers);
    case Qt::Key_Right:
      // Where nothing can be unfolded, the key goes on to the base class, which scrolls sideways.
      if (!textMode_ && model_->GroupSize(at) > 1 && !model_->IsExpanded(at))
        return model_->SetExpanded(at, true);
      break;
    case Qt::Key_Left:
      if (textMode_) break;
      if (model_->IsExpanded(at)) return model_->SetExpanded(at, false);
      // From a member, walks up to the head of its group and selects it alone, even with Shift
      // held.
      if (model_->Level(at) == 1) {
        int64_t parent = at;
        while (parent > 0 && model_->Level(parent) == 1) --parent;
        return MoveCurrent(parent, Qt::NoModifier);
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!textMode_) return ToggleExpanded(at);
      break;
    case Qt::Key_Space:
      // Together with Ctrl and the arrow keys this picks scattered rows from the keyboard; Space
      // alone goes to the base class.
      if (modifiers & Qt::ControlModifier) {
        selection_.Toggle(at);
        viewport()->update();
        emit SelectionChanged();
        return;
      }
      break;
    default:
      if (event->matches(QKeySequence::SelectAll)) return SelectAll();
      break;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

}  // namespace scopera
