#include "monitor_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "charts/alarm_tree.h"
#include "charts/chart_image.h"
#include "charts/chart_model.h"
#include "charts/chart_output.h"
#include "charts/chart_painter.h"
#include "charts/cursor_readout.h"
#include "charts/live_view.h"
#include "charts/monitor_config.h"
#include "charts/selection_zoom.h"
#include "charts/series_tree.h"
#include "charts/time_bar.h"
#include "charts/window_length.h"
#include "devices/device.h"
#include "platform/ini_file.h"

namespace scopera {

namespace {
constexpr int kStatusPanels = 4;

// Tells when its size changed, after it has shared the change out among its sides.
class TSplitter : public QSplitter {
 public:
  using QSplitter::QSplitter;
  std::function<void()> Resized;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QSplitter::resizeEvent(event);
    if (Resized) Resized();
  }
};
}  // namespace

TFMonitor::TFMonitor(TKVRDevice& device, const QList<QPixmap>& checkImages,
                     const QString& configPath, QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<TMonitorModel>(&device)),
      cfg_(std::make_unique<TIniFile>(configPath)) {
  setObjectName("TFMonitor");  // the section of its layout
  setWindowTitle(QString("Wizualizacja - %1").arg(device.Name));
  resize(760, 480);

  auto* splitter = new TSplitter(Qt::Horizontal, this);
  splitter->Resized = [this] { FitTrees(); };
  splitter_ = splitter;
  splitter_->setObjectName("Splitter1");
  auto* chartSide = new QWidget(splitter_);
  auto* chartLayout = new QVBoxLayout(chartSide);
  chartLayout->setContentsMargins(0, 0, 0, 0);
  chartLayout->setSpacing(0);
  image_ = new TChartImage(*model_, chartSide);
  bar_ = new QScrollBar(Qt::Horizontal, chartSide);
  chartLayout->addWidget(image_, 1);
  chartLayout->addWidget(bar_);
  auto* treeSide = new QWidget(splitter_);
  auto* treeLayout = new QVBoxLayout(treeSide);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  treeLayout->setSpacing(0);
  alarmTree_ = new TAlarmTree(treeSide);
  seriesTree_ = new TSeriesTree(model_->Series, checkImages, treeSide);
  treeLayout->addWidget(alarmTree_);
  treeLayout->addWidget(seriesTree_, 1);
  splitter_->addWidget(chartSide);
  splitter_->addWidget(treeSide);
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  splitter_->setSizes({width() - treesWidth_, treesWidth_});

  auto* statusBar = new QWidget(this);
  statusBar->setObjectName("StatusBar1");
  BuildStatusBar(statusBar);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(splitter_, 1);
  layout->addWidget(statusBar);

  timeBar_ = std::make_unique<TTimeBar>(bar_, *model_);
  selection_ = std::make_unique<TSelectionZoom>(*model_, *image_, *timeBar_);
  readout_ = std::make_unique<TCursorReadout>(*model_, *panels_[3]);
  liveView_ = std::make_unique<TLiveView>(*model_, *timeBar_, *alarmTree_, *seriesTree_);
  windowLength_ = std::make_unique<TWindowLength>();
  output_ = new TChartOutput(*model_, *image_, *this);
  const auto draw = [this](int flags) { Redraw(flags); };
  timeBar_->Draw = draw;
  timeBar_->ShowRange = [this](const QString& text) { ShowRange(text); };
  selection_->Draw = draw;
  liveView_->Draw = draw;
  windowLength_->ChangeSpan = [this](TDateTime span) { timeBar_->ChangeSpan(span); };
  BuildMenu();

  connect(image_, &TChartImage::MousePressed, this, [this](QMouseEvent* event) {
    selection_->Press(event->button(), event->position().toPoint());
  });
  connect(image_, &TChartImage::MouseMoved, this, [this](QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    readout_->Move(pos.x());
    selection_->Move(event->buttons(), pos);
  });
  // The menu opens when the right button is let go, after the release has done its part: a
  // move with the right button held must still reach the selection.
  connect(image_, &TChartImage::MouseReleased, this, [this](QMouseEvent* event) {
    selection_->Release();
    if (event->button() == Qt::RightButton && !closed_)
      menu_->popup(event->globalPosition().toPoint());
  });
  connect(image_, &TChartImage::WheelTurned, this, [this](QWheelEvent* event) { Wheel(*event); });
  // The chart has the keys that move time as the window opens, not the series tree.
  connect(image_, &TChartImage::KeyPressed, this, [this](QKeyEvent* event) {
    if (timeBar_->Key(event->key())) event->accept();
  });
  image_->setFocus();
  connect(image_, &TChartImage::Resized, this, &TFMonitor::ResizeHandling);
  // A series shown, hidden or restyled is drawn at once, wherever the window stands.
  connect(seriesTree_, &TSeriesTree::SeriesChanged, this,
          [this] { Redraw(timeBar_->IsLive() ? kDrawLive : kDrawFull); });
  connect(image_, &TChartImage::RatioChanged, this, [this] { Redraw(kDrawFull); });
  connect(splitter_, &QSplitter::splitterMoved, this, [this] {
    treesWidth_ = splitter_->sizes().value(1);
    ResizeHandling();
  });

  seriesTree_->Build(device, *cfg_);
  model_->WindowSpan = 1.0 / 1440;
  model_->WindowEnd = Now();
  model_->WindowStart = model_->WindowEnd - model_->WindowSpan;
  ResizeHandling();
}

TFMonitor::~TFMonitor() {
  // The child windows hold on to the model; they go first.
  delete splitter_;
}

TKVRDevice* TFMonitor::Device() const {
  return model_->Device;
}

void TFMonitor::BuildStatusBar(QWidget* bar) {
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(2, 1, 2, 1);
  layout->setSpacing(2);
  const struct {
    const char* Text;
    int Width;
    bool Right;
  } panels[kStatusPanels] = {
      {"Ekran", 40, true}, {"", 300, false}, {"Kursor", 40, true}, {"", 50, false}};
  for (int i = 0; i < kStatusPanels; ++i) {
    auto* panel = new QLabel(panels[i].Text, bar);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    if (panels[i].Right) panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (i < kStatusPanels - 1)
      panel->setFixedWidth(panels[i].Width);
    else
      panel->setMinimumWidth(panels[i].Width);  // the last panel takes the rest of the bar
    layout->addWidget(panel, i == kStatusPanels - 1 ? 1 : 0);
    panels_[i] = panel;
  }
}

void TFMonitor::BuildMenu() {
  menu_ = new QMenu(this);
  menu_->setObjectName("MonitorPopupMenu");
  QMenu* show = menu_->addMenu(QString::fromUtf8("Pokaż"));
  zoomAction_ = show->addAction("Zaznaczenie");
  zoomAction_->setEnabled(false);
  show->addSeparator();
  windowLength_->AddItems(*show);
  menu_->addSeparator();
  tableAction_ = menu_->addAction(QString::fromUtf8("Otwórz w tabeli"));
  linearityAction_ = menu_->addAction("Force Linearity");
  linearityAction_->setCheckable(true);
  menu_->addSeparator();
  output_->AddItems(*menu_);
  connect(menu_, &QMenu::aboutToShow, this, &TFMonitor::ValidateMenu);
  connect(show, &QMenu::aboutToShow, this, &TFMonitor::ValidateMenu);
  connect(zoomAction_, &QAction::triggered, this, [this] { selection_->Zoom(); });
  connect(tableAction_, &QAction::triggered, this, &TFMonitor::OpenInTable);
  connect(linearityAction_, &QAction::toggled, this,
          [this](bool on) { model_->ForceLinearity = on; });
}

void TFMonitor::ValidateMenu() {
  zoomAction_->setEnabled(selection_->ZoomEnabled());
  output_->Validate();
}

QString TFMonitor::StatusText(int panel) const {
  return panel >= 0 && panel < kStatusPanels ? panels_[panel]->text() : QString();
}

void TFMonitor::ShowRange(const QString& text) {
  panels_[1]->setText(text);
}

void TFMonitor::UpdateFromDevice(TChangeFlags flags) {
  if (closed_) return;
  liveView_->UpdateFromDevice(flags);
}

void TFMonitor::ResizeHandling() {
  if (closed_) return;
  if (model_->Drawing) {
    pendingFlags_ |= kDrawFull;  // the pass after this one takes the new size
    return;
  }
  const QSize size = image_->size();
  if (model_->Bitmap.size() != size) model_->Bitmap = QImage(size, QImage::Format_RGB32);
  timeBar_->Update();
  Redraw(kDrawFull);
}

// A pass can wait for the sample file and let other events in; whatever they ask for is drawn
// once the pass is over, and a close they ask for happens then too.
void TFMonitor::Redraw(int flags) {
  if (closed_) return;
  if (model_->Drawing) {
    pendingFlags_ |= flags;
    return;
  }
  do {
    const QSize size = image_->size();
    if (model_->Bitmap.size() != size) {
      model_->Bitmap = QImage(size, QImage::Format_RGB32);
      flags |= kDrawFull;
    }
    model_->DevicePixelRatio = image_->devicePixelRatioF();
    DrawChart(*model_, flags);
    flags = pendingFlags_;
    pendingFlags_ = 0;
  } while (flags && !closeAfterPass_);
  image_->update();
  if (closeAfterPass_) {
    QWidget* target = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!target) target = this;
    QTimer::singleShot(0, target, &QWidget::close);
  }
}

void TFMonitor::ShowSamples(TDateTime start, TDateTime end) {
  if (closed_) return;
  // Records of one instant span no time; the chart shows the minute from them on.
  if (!(end > start)) end = start + 1.0 / 1440;
  timeBar_->Place(start, end);
}

void TFMonitor::OpenInTable() {
  TKVRDevice* device = model_->Device;
  if (closed_ || !device || !OpenTable) return;
  int first = model_->FirstFoundRecord;
  if (first < 0 && device->RecCount > 0) {
    // A window without a sample (a gap, or after the last record): the table opens at the
    // first sample after the window's start, or at the newest when there is none.
    constexpr TDateTime kPastAnyRecord = 1e6;
    first =
        device->ReadSamplesByTime(model_->WindowStart, kPastAnyRecord, kPastAnyRecord).FirstIndex;
    if (first < 0) first = device->RecCount - 1;
  }
  OpenTable(*device, first);
}

// The wheel moves the time bar as the wheel over the bar does. Ctrl + wheel zooms: a notch away
// from the operator halves the window, one towards doubles it, around the time under the cursor.
void TFMonitor::Wheel(const QWheelEvent& event) {
  if (closed_) return;
  if (!(event.modifiers() & Qt::ControlModifier)) {
    zoomDelta_ = 0;
    timeBar_->Wheel(event);
    return;
  }
  // High-resolution wheels send parts of a notch; they add up to one.
  constexpr int kNotch = 120;
  zoomDelta_ += event.angleDelta().y();
  const int notches = zoomDelta_ / kNotch;
  if (notches == 0) return;
  zoomDelta_ -= notches * kNotch;
  const int x = std::clamp(int(event.position().x()), 0, std::max(model_->PlotWidth, 0));
  timeBar_->ZoomAround(model_->WindowStart + model_->XToTime(x), std::pow(0.5, notches));
}

// The trees keep the width the operator gave them, but never more than two fifths of the
// window, so a narrow window still has room for the chart.
void TFMonitor::FitTrees() {
  if (!splitter_) return;
  const QList<int> sizes = splitter_->sizes();
  const int total = sizes.value(0) + sizes.value(1);
  if (total <= 0) return;
  const int trees = std::min(treesWidth_, total * 2 / 5);
  if (sizes.value(1) != trees) splitter_->setSizes({total - trees, trees});
}

void TFMonitor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ResizeHandling();
}

void TFMonitor::closeEvent(QCloseEvent* event) {
  if (closed_) {
    event->accept();
    return;
  }
  if (model_->Drawing) {
    // The pass is further down the stack, waiting for the sample file: waiting for it here
    // would never end. The window closes as soon as the pass is over.
    closeAfterPass_ = true;
    event->ignore();
    return;
  }
  WriteSeriesSettings(*cfg_, model_->Series);
  closed_ = true;
  model_->Device = nullptr;  // nothing reaches the device once the window has closed
  event->accept();
}

}  // namespace scopera
