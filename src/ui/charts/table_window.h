#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "charts/table_columns.h"
#include "devices/sample_record.h"
#include "link/change_flags.h"

class QAction;
class QLabel;
class QMenu;
class QScrollBar;
class QTableView;

namespace scopera {

class TKVRDevice;
class TSampleTableModel;

// "Tabela próbek": the recorded samples of one device, newest first, one column per analogue
// register. The bar on the right pages back through the whole file; at its top the table
// follows new samples.
class TFTable : public QWidget {
  Q_OBJECT

 public:
  TFTable(TKVRDevice& device, const QFont& font, QWidget* parent = nullptr);

  // The grid's row count, header row included.
  int RowCount() const { return rowCount_; }
  // The row count from the room in the grid.
  void ResizeHandling();
  // A report of the device: a completed poll pass moves the bar's maximum and, at the top,
  // reads the newest records.
  void UpdateTable(TChangeFlags flags);
  // The bar moved to `position`; `end` for the end of a movement.
  void BarMoved(int position, bool end);
  // The bar `rows` further back (more) or forward (fewer), as the wheel and the keys move it.
  void MoveBy(int rows);
  // Sets the bar and shows what is there, as the end of a movement does.
  void ScrollTo(int maximum, int position);
  // The record `first` (logical, oldest 0) in the last row, as far as the file allows.
  void ShowFromRecord(int first);
  // "Pokaż na wykresie".
  void ShowOnChart();

  // The device's chart window, opened or brought to the front and showing `start` to `end`;
  // an empty table passes no period (both 0) and the chart shows what it showed. Set by the
  // station.
  std::function<void(TKVRDevice& device, TDateTime start, TDateTime end)> OpenMonitor;

  TKVRDevice* Device() const { return device_; }
  QTableView* Grid() const { return grid_; }
  QScrollBar* SampleBar() const { return bar_; }
  QMenu* PopupMenu() const { return menu_; }
  const std::vector<TProperty>& Columns() const { return columns_; }
  const TKVRRCArray& Samples() const { return samples_; }
  QString StatusText() const;
  // The texts of grid row `row` (1 = the newest shown), by grid position.
  QString CellText(int column, int row) const;
  int DefaultRowHeight() const { return rowHeight_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildGrid();
  void Read(int first, int last);
  void Fill();
  void ShowRange(int position);
  int Maximum() const;
  void KeepShownRows();
  void SetHints(const QString& text);
  void ColumnMoved(int logical, int from, int to);
  void SetRowCount(int rows);

  TKVRDevice* device_;
  std::vector<TProperty> columns_;
  TKVRRCArray samples_;
  TSampleTableModel* model_ = nullptr;
  QTableView* grid_ = nullptr;
  QScrollBar* bar_ = nullptr;
  QLabel* status_ = nullptr;
  QMenu* menu_ = nullptr;
  int rowCount_ = 1;
  int rowHeight_ = 0;
  int wheelDelta_ = 0;              // short of a notch
  int newestRead_ = -1;             // logical index of the newest record read
  TDateTime firstRecTimeRead_ = 0;  // the oldest record's time when it was read
  bool closed_ = false;
};

}  // namespace scopera
