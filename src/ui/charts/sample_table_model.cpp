/*
 * Serves a grid of a fixed number of rows from a list of sample records, turning a record into
 * text only when a cell is asked for. SetRows sets the grid's height and Show replaces the
 * records; the two are independent, so Text checks a row against both and leaves a surplus row
 * empty.
 */
#include "sample_table_model.h"

#include <algorithm>

#include "platform/date_time.h"

namespace scopera {

void TSampleTableModel::SetRows(int rows) {
  rows = std::max(rows, 0);
  if (rows == rows_) return;
  beginResetModel();
  rows_ = rows;
  endResetModel();
}

void TSampleTableModel::Show(const TKVRRCArray& samples) {
  shown_.assign(samples.rbegin(), samples.rend());
  // All rows are reported, since rows beyond a shorter list must be cleared too; with no rows
  // there is no valid index to report.
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
}

QString TSampleTableModel::Text(int row, int column) const {
  if (row < 0 || row >= rows_ || size_t(row) >= shown_.size()) return QString();
  const TSampleRecord& s = shown_[size_t(row)];
  if (column == 0) return " " + DefaultDateTimeText(FromTDateTime(s.SampleTime));
  if (column < 1 || size_t(column) > columns_.size()) return QString();
  // Column 0 is the time, so register column 3 reads columns_[2].
  return " " + ValueText(columns_[size_t(column) - 1].Code, s);
}

int TSampleTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int TSampleTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size()) + 1;
}

QVariant TSampleTableModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::DisplayRole) return Text(index.row(), index.column());
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return QVariant();
}

QVariant TSampleTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return QVariant();
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  if (role != Qt::DisplayRole) return QVariant();
  if (section == 0) return " Czas ";
  if (section < 1 || size_t(section) > columns_.size()) return QVariant();
  return " " + columns_[size_t(section) - 1].Caption;
}

}  // namespace scopera
