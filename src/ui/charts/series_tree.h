#pragma once

#include <QList>
#include <QPixmap>
#include <QTreeWidget>
#include <functional>

#include "charts/chart_series.h"

class QAction;
class QMenu;

namespace scopera {

class TColourMenu;
class TIniFile;
class TKVRDevice;

// The check image of a node: shown, not shown, or (groups only) partly shown.
enum TCheckImage : int { ciPartly = 0, ciHidden = 1, ciShown = 2 };

// The tree of a chart's series ("TV1"): set values, outputs and inputs grouped by kind, each
// series with its check image and a square of its colours; its pop-up menu chooses colour,
// style and kind and shows or hides everything. It changes only the series and says so; the
// chart draws the change.
class TSeriesTree : public QTreeWidget {
  Q_OBJECT

 public:
  // `checkImages` are indexed by TCheckImage.
  TSeriesTree(TSeriesArray& series, QList<QPixmap> checkImages, QWidget* parent = nullptr);

  // The nodes of the device's registers, each series with its settings from monitoring.cfg.
  void Build(const TKVRDevice& device, const TIniFile& cfg);
  // The node texts with the device's current values.
  void UpdateTexts(const TKVRDevice& device);

  // The slot of a series node, -1 for a group.
  static int SlotOf(const QTreeWidgetItem* item);
  // 1 for a series node, -1 for a group: groups show no colour square.
  static int StateIndex(const QTreeWidgetItem* item) { return SlotOf(item) >= 0 ? 1 : -1; }
  static int Image(const QTreeWidgetItem* item);
  // Where the node's check image is drawn, in viewport coordinates.
  QRect IconRect(const QTreeWidgetItem* item) const;
  QTreeWidgetItem* Root(const QString& text) const;

  // A click on a node's check image: the node and all below it shown, unless it was shown.
  void ClickIcon(QTreeWidgetItem* item);
  // "Zaznacz wszystkie" / "Odznacz wszystkie".
  void ShowAll(bool shown);

  QMenu* PopupMenu() const { return menu_; }
  TColourMenu* ColourMenu() const { return colourMenu_; }
  QMenu* StyleMenu() const { return styleMenu_; }
  QMenu* KindMenu() const { return kindMenu_; }
  // Enables and ticks the menu's items for the selected node, as its opening does.
  void ValidateMenu();
  // The node that the menu's items work on: the selected one.
  QTreeWidgetItem* SelectedNode() const;
  // The right button's pop-up at a viewport position: the node there (or none) is selected
  // first.
  void OpenMenuAt(const QPoint& pos);

  // "Pozostałe": any colour; false when cancelled. The colour dialog unless a test sets it.
  std::function<bool(QColor* chosen)> ChooseColor;

 signals:
  // A series was shown or hidden, or got another colour, style or kind.
  void SeriesChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

 private:
  QTreeWidgetItem* AddGroup(QTreeWidgetItem* parent, const QString& text);
  void AddSeries(QTreeWidgetItem* parent, const TKVRDevice& device, int slot, const TIniFile& cfg);
  void SetImage(QTreeWidgetItem* item, int image);
  void SetShown(QTreeWidgetItem* item, bool shown);
  void RecomputeAncestors(QTreeWidgetItem* item);
  TChartSeries* SelectedSeries();
  void ColourChosen(TColorRef tag);

  TSeriesArray& series_;
  QList<QPixmap> checkImages_;
  QMenu* menu_;
  TColourMenu* colourMenu_;
  QMenu* styleMenu_;
  QMenu* kindMenu_;
};

}  // namespace scopera
