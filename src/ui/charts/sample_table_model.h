#pragma once

#include <QAbstractTableModel>
#include <utility>
#include <vector>

#include "charts/table_columns.h"
#include "devices/sample_record.h"

namespace scopera {

// What the samples table's grid shows: the time column and one column per register (in their
// order of creation; the header places them), and as many rows as the grid has, the newest
// sample on top. Texts are made when a cell is painted, so no cell holds an object of its own.
class TSampleTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The columns' captions and codes; where each stands is the header's business.
  explicit TSampleTableModel(std::vector<TProperty> columns, QObject* parent = nullptr)
      : QAbstractTableModel(parent), columns_(std::move(columns)) {}

  // The grid's data rows (its row count without the header).
  void SetRows(int rows);
  // The records read, oldest first; the rows show the newest of them and the rows beyond them
  // stay empty.
  void Show(const TKVRRCArray& samples);
  QString Text(int row, int column) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const std::vector<TProperty> columns_;
  TKVRRCArray shown_;  // newest first, at most one per row
  int rows_ = 0;
};

}  // namespace scopera
