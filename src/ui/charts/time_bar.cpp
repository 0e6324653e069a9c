#include "time_bar.h"

#include <QCursor>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolTip>
#include <climits>
#include <cmath>

#include "charts/chart_model.h"
#include "charts/chart_painter.h"
#include "devices/device.h"

namespace scopera {

namespace {
constexpr int kStepsPerWindow = 4;

int ClampPosition(double position) {
  if (!(position > 0)) return 0;  // NaN too
  return position >= double(INT_MAX) ? INT_MAX : int(position);
}
}  // namespace

TTimeBar::TTimeBar(QScrollBar* bar, TMonitorModel& model)
    : bar_(bar), model_(model), tag_(kStepsPerWindow) {
  bar_->setObjectName("TimeBar");
  bar_->setOrientation(Qt::Horizontal);
  bar_->setRange(0, 1);
  bar_->setValue(1);
  bar_->setSingleStep(1);
  bar_->setPageStep(1);
  // Only the operator's own movements count; the station sets the bar without them.
  connect(bar_, &QAbstractSlider::actionTriggered, this, [this](int action) {
    Scroll(bar_->sliderPosition());
    if (action != QAbstractSlider::SliderMove) EndOfMovement();
  });
  connect(bar_, &QAbstractSlider::sliderReleased, this, &TTimeBar::EndOfMovement);
}

bool TTimeBar::IsLive() const {
  return bar_->value() == bar_->maximum();
}

TDateTime TTimeBar::FirstRecTime() const {
  return model_.Device ? model_.Device->FirstRecTime : 0;
}

QString TTimeBar::RangeText() const {
  return DefaultDateTimeText(FromTDateTime(model_.WindowStart)) + " -> " +
         DefaultDateTimeText(FromTDateTime(model_.WindowEnd));
}

void TTimeBar::SetMaximum(double maximum) {
  const QSignalBlocker quiet(bar_);
  bar_->setMaximum(ClampPosition(maximum));
}

void TTimeBar::Update() {
  if (model_.LabelAreaWidth >= model_.Bitmap.width()) return;
  tag_ = kStepsPerWindow;
  const bool live = IsLive();
  SetMaximum(std::trunc((model_.WindowEnd - FirstRecTime()) / (model_.WindowSpan * 0.25)));
  if (live) {
    const QSignalBlocker quiet(bar_);
    bar_->setValue(bar_->maximum());
  }
}

void TTimeBar::Scroll(int position) {
  model_.WindowStart = model_.WindowSpan / tag_ * position + FirstRecTime();
  model_.WindowEnd = model_.WindowStart + model_.WindowSpan;
  const QString text = RangeText();
  bar_->setToolTip(text);
  if (bar_->isVisible()) QToolTip::showText(QCursor::pos(), text, bar_);
  if (ShowRange) ShowRange(text);
  if (Draw) Draw(kDrawTimeBar);
}

void TTimeBar::ClearHint() {
  bar_->setToolTip(QString());
  QToolTip::hideText();
}

void TTimeBar::EndOfMovement() {
  ClearHint();
  if (ShowRange) ShowRange(RangeText());
  if (Draw) Draw(kDrawFull);
}

void TTimeBar::Zoom(TDateTime start, TDateTime end) {
  model_.WindowStart = start;
  model_.WindowEnd = end;
  model_.WindowSpan = end - start;
  const TDateTime first = FirstRecTime();
  SetMaximum(std::trunc((end - first) / (model_.WindowSpan / tag_)));
  {
    const QSignalBlocker quiet(bar_);
    bar_->setValue(ClampPosition(std::trunc((start - first) * tag_ / model_.WindowSpan)));
  }
  ClearHint();
  if (ShowRange) ShowRange(RangeText());
  if (Draw) Draw(kDrawFull);
}

void TTimeBar::Place(TDateTime start, TDateTime end) {
  model_.WindowStart = start;
  model_.WindowEnd = end;
  model_.WindowSpan = end - start;
  Update();
  const QSignalBlocker quiet(bar_);
  // Halves to the even neighbour.
  bar_->setValue(
      ClampPosition(std::nearbyint((start - FirstRecTime()) * tag_ / model_.WindowSpan)));
}

}  // namespace scopera
