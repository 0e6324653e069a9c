#pragma once

#include <QList>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <memory>

#include "link/change_flags.h"
#include "platform/date_time.h"

class QAction;
class QLabel;
class QMenu;
class QScrollBar;
class QSplitter;
class QWheelEvent;

namespace scopera {

struct TMonitorModel;
class TAlarmTree;
class TChartImage;
class TChartOutput;
class TCursorReadout;
class TIniFile;
class TKVRDevice;
class TLiveView;
class TSelectionZoom;
class TSeriesTree;
class TTimeBar;
class TWindowLength;

// "Wizualizacja": the chart window of one device. The chart on the left with its time bar, the
// alarm and series trees on the right, the shown range and the time under the mouse below. The
// interactions are small objects of their own; this window puts them together.
class TFMonitor : public QWidget {
  Q_OBJECT

 public:
  // `checkImages` are the series tree's three check images; `configPath` is monitoring.cfg.
  TFMonitor(TKVRDevice& device, const QList<QPixmap>& checkImages, const QString& configPath,
            QWidget* parent = nullptr);
  ~TFMonitor() override;

  // A report of the device (the main window passes on the completed poll passes).
  void UpdateFromDevice(TChangeFlags flags);
  // The bitmap takes the picture's size, the time bar its maximum, and the chart is drawn.
  void ResizeHandling();
  // A drawing pass; one asked for during a pass runs after it.
  void Redraw(int flags);
  // "Pokaż na wykresie" of the table: the window from `start` to `end`.
  void ShowSamples(TDateTime start, TDateTime end);
  // "Otwórz w tabeli": the table with the chart's first sample in its last row.
  void OpenInTable();

  // The samples table of the device, opened or brought to the front and shown from the
  // record `firstRecord` on; set by the station.
  std::function<void(TKVRDevice& device, int firstRecord)> OpenTable;

  TMonitorModel& Model() const { return *model_; }
  TKVRDevice* Device() const;
  TChartImage* Image() const { return image_; }
  TTimeBar& TimeBar() const { return *timeBar_; }
  TSelectionZoom& Selection() const { return *selection_; }
  TWindowLength& WindowLength() const { return *windowLength_; }
  TSeriesTree* SeriesTree() const { return seriesTree_; }
  TAlarmTree* AlarmTree() const { return alarmTree_; }
  QMenu* PopupMenu() const { return menu_; }
  QAction* ZoomAction() const { return zoomAction_; }
  QAction* TableAction() const { return tableAction_; }
  QAction* LinearityAction() const { return linearityAction_; }
  // The export of a period, the picture and the print.
  TChartOutput& Output() const { return *output_; }
  QString StatusText(int panel) const;
  // Validates "Zaznaczenie" as the menu's opening does.
  void ValidateMenu();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenu();
  void BuildStatusBar(QWidget* bar);
  void ShowRange(const QString& text);
  void FitTrees();
  void Wheel(const QWheelEvent& event);

  std::unique_ptr<TMonitorModel> model_;
  std::unique_ptr<TIniFile> cfg_;
  QSplitter* splitter_ = nullptr;
  TChartImage* image_;
  QScrollBar* bar_;
  TAlarmTree* alarmTree_;
  TSeriesTree* seriesTree_;
  QLabel* panels_[4];
  QMenu* menu_;
  QAction* zoomAction_;
  QAction* tableAction_;
  QAction* linearityAction_;
  std::unique_ptr<TTimeBar> timeBar_;
  std::unique_ptr<TSelectionZoom> selection_;
  std::unique_ptr<TCursorReadout> readout_;
  std::unique_ptr<TLiveView> liveView_;
  std::unique_ptr<TWindowLength> windowLength_;
  TChartOutput* output_ = nullptr;  // a child of the window
  int treesWidth_ = 220;            // of the alarm and series trees, as the operator last set it
  int pendingFlags_ = 0;            // passes asked for while one ran
  int zoomDelta_ = 0;               // of Ctrl + wheel, short of a notch
  bool closeAfterPass_ = false;
  bool closed_ = false;
};

}  // namespace scopera
