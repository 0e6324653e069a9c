#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QPixmap>
#include <cstdint>

#include "history/row_selection.h"

class QHeaderView;
class QStandardItemModel;

namespace scopera {

class TRecordModel;

// The rows of a record model, drawn as they are scrolled into view: a view over a file of any
// size keeps nothing per row (Qt's item views keep a few bytes per row, which for a gigabyte of
// log is too many). A table with a header of resizable columns, pictures and folded rows that
// open with a click on their arrow or a double click; or, in text mode, the lines of a text file
// as written, in a fixed-width font. Rows are selected with the mouse and the keys as in a list.
// At the top (at the bottom in text mode) the view follows new rows; elsewhere it stays on the
// rows the operator is reading.
class TRecordGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TRecordGrid(QWidget* parent = nullptr);

  void SetModel(TRecordModel* model);
  TRecordModel* Model() const { return model_; }
  void SetIcons(const QList<QPixmap>& icons);
  void SetTextMode(bool text);
  bool TextMode() const { return textMode_; }
  QHeaderView* Header() const { return header_; }
  void SetColumnWidths(const QList<int>& widths);
  // The first column's width that shows `widest` whole in a member of an open group, beside the
  // picture (after SetModel and SetIcons).
  int FirstColumnWidth(const QString& widest) const;
  // The width of a column after the first that shows `text` whole.
  int CellWidth(const QString& text) const;

  const TRowSelection& Selection() const { return selection_; }
  void SelectRow(int64_t row);
  void SelectAll();
  void ClearSelection();
  int64_t CurrentRow() const { return current_; }
  void SetCurrentRow(int64_t row);

  int64_t TopRow() const { return top_; }
  int RowHeight() const;
  int VisibleRows() const;  // whole or in part
  void ScrollToRow(int64_t row);
  // Rows drawn by the last paint (for tests: what the operator saw).
  int64_t PaintedRows() const { return painted_; }
  int64_t FirstPaintedRow() const { return firstPainted_; }

 signals:
  void SelectionChanged();
  void ContextMenuRequested(const QPoint& global);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void Reset();
  void RowsInserted(qint64 first, qint64 count);
  void RowsRemoved(qint64 first, qint64 count);
  void RowsMoved(qint64 from, qint64 count, qint64 to);
  void UpdateScrollBars();
  void LayoutHeader();
  void SetTop(int64_t row);
  int64_t RowAt(int y) const;  // -1 below the last row
  bool OnArrow(int64_t row, int x) const;
  void ToggleExpanded(int64_t row);
  void MoveCurrent(int64_t row, Qt::KeyboardModifiers modifiers);
  int Indent(int level) const;
  int64_t Count() const;
  bool AtEnd() const;  // the view shows the newest rows and follows them

  TRecordModel* model_ = nullptr;
  QHeaderView* header_;
  QStandardItemModel* headerModel_;
  QList<QPixmap> icons_;
  bool textMode_ = false;
  bool folds_ = false;
  int64_t top_ = 0;
  bool follow_ = true;
  int64_t current_ = -1;
  int64_t anchor_ = -1;
  TRowSelection selection_;
  int textWidth_ = 0;  // the widest line drawn so far, in text mode
  int64_t painted_ = 0;
  int64_t firstPainted_ = -1;
};

}  // namespace scopera
