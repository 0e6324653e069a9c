#include "time_bar.h"

#include <QCoreApplication>
#include <QCursor>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "charts/chart_model.h"
#include "charts/chart_painter.h"
#include "devices/device.h"

namespace scopera {

namespace {
constexpr int kStepsPerWindow = 4;
// The bar counts in int: a window of seconds decades after a damaged first record still fits,
// its oldest positions cut off.
constexpr double kMostPositions = 1 << 30;
// Of a step: a window start a rounding error off a position still counts as on it.
constexpr double kOnGrid = 1e-6;
// Ctrl + wheel keeps the window between one minute and a month (unless it is already shorter
// or longer, by a zoom to a selection).
constexpr TDateTime kShortestZoom = 1.0 / 1440;
constexpr TDateTime kLongestZoom = 31;
}  // namespace

TTimeBar::TTimeBar(QScrollBar* bar, TMonitorModel& model)
    : bar_(bar), model_(model), tag_(kStepsPerWindow) {
  bar_->setObjectName("TimeBar");
  bar_->setOrientation(Qt::Horizontal);
  bar_->setRange(0, 1);
  bar_->setValue(1);
  // Arrows, page clicks and a notch of the wheel move by one step: a quarter of the window.
  bar_->setSingleStep(1);
  bar_->setPageStep(1);
  // However the bar moves (a drag, the arrows, a click in the trough, the wheel, the keys, the
  // bar's own menu), the window follows; only a drag still held draws without samples. The
  // station sets the bar quietly.
  connect(bar_, &QAbstractSlider::valueChanged, this, &TTimeBar::Moved);
  connect(bar_, &QAbstractSlider::sliderReleased, this, &TTimeBar::EndOfMovement);
}

bool TTimeBar::IsLive() const {
  return bar_->value() == bar_->maximum();
}

TDateTime TTimeBar::Step() const {
  return model_.WindowSpan / tag_;
}

TDateTime TTimeBar::FirstRecTime() const {
  const TKVRDevice* device = model_.Device;
  if (device && device->RecCount > 0) return device->FirstRecTime;
  return Now() - model_.WindowSpan;  // nothing recorded: there is only the live window
}

QString TTimeBar::RangeText() const {
  return DefaultDateTimeText(FromTDateTime(model_.WindowStart)) + " -> " +
         DefaultDateTimeText(FromTDateTime(model_.WindowEnd));
}

// The first position whose window reaches now; below it every window ends by now. There is
// always one position that is not live, so that a zoom within a short record stays put.
int TTimeBar::LivePosition() const {
  const double steps = std::floor((Now() - model_.WindowSpan - origin_) / Step() + kOnGrid) + 1;
  if (!(steps >= 1)) return 1;  // not a number too
  return steps < kMostPositions ? int(steps) : int(kMostPositions);
}

void TTimeBar::Anchor(TDateTime start) {
  const TDateTime step = Step();
  double k = std::nearbyint((start - FirstRecTime()) / step);
  if (!(k > 0)) k = 0;
  // Room for the positions up to now.
  const double ahead = std::ceil((Now() - start) / step) + 2;
  if (k + ahead > kMostPositions) k = std::max(0.0, kMostPositions - ahead);
  origin_ = start - k * step;
}

void TTimeBar::SetRange(int maximum, int position) {
  const QSignalBlocker quiet(bar_);
  bar_->setRange(0, maximum);
  bar_->setValue(position);
}

void TTimeBar::Update() {
  if (bar_->isSliderDown()) return;  // a held bar is set once it is let go
  Fit(IsLive());
}

void TTimeBar::Fit(bool live) {
  if (!(Step() > 0)) return;
  if (live) {
    // The grid starts at the oldest record, as far back as the bar can count.
    origin_ = std::max(FirstRecTime(), Now() - model_.WindowSpan - (kMostPositions - 2) * Step());
    const int maximum = LivePosition();
    SetRange(maximum, maximum);
    return;
  }
  const int maximum = LivePosition();
  const double at = std::nearbyint((model_.WindowStart - origin_) / Step());
  SetRange(maximum, at > 0 ? int(std::min<double>(at, maximum - 1)) : 0);
}

void TTimeBar::SetWindowAt(int position) {
  if (position >= bar_->maximum()) {
    model_.WindowEnd = Now();
    model_.WindowStart = model_.WindowEnd - model_.WindowSpan;
    return;
  }
  model_.WindowStart = origin_ + position * Step();
  model_.WindowEnd = model_.WindowStart + model_.WindowSpan;
}

void TTimeBar::Moved(int position) {
  if (bar_->isSliderDown()) {
    Scroll(position);
    return;
  }
  SetWindowAt(position);
  EndOfMovement();
}

void TTimeBar::Scroll(int position) {
  SetWindowAt(position);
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

void TTimeBar::ShowWindow(TDateTime start, TDateTime span, bool live) {
  model_.WindowSpan = span;
  const TDateTime now = Now();
  // A window scrolled back starts no earlier than the record and ends by now; within a record
  // shorter than the window it shows all of it.
  if (!live) start = std::min(std::max(start, FirstRecTime()), now - span);
  if (live) start = now - span;
  model_.WindowStart = start;
  model_.WindowEnd = start + span;
  if (!live) Anchor(start);
  Fit(live);
  ClearHint();
  if (ShowRange) ShowRange(RangeText());
  if (Draw) Draw(kDrawFull);
}

void TTimeBar::Zoom(TDateTime start, TDateTime end) {
  ShowWindow(start, end - start, false);
}

void TTimeBar::Place(TDateTime start, TDateTime end) {
  ShowWindow(start, end - start, false);
}

void TTimeBar::ChangeSpan(TDateTime span) {
  if (!(span > 0)) return;
  const TDateTime middle = (model_.WindowStart + model_.WindowEnd) / 2;
  ShowWindow(middle - span / 2, span, IsLive());
}

void TTimeBar::ZoomAround(TDateTime at, double factor) {
  const TDateTime span = model_.WindowSpan;
  if (!(span > 0) || !(factor > 0)) return;
  const TDateTime wanted =
      std::clamp(span * factor, std::min(kShortestZoom, span), std::max(kLongestZoom, span));
  if (wanted == span) return;
  ShowWindow(at - (at - model_.WindowStart) * wanted / span, wanted, IsLive());
}

bool TTimeBar::Key(int key) {
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_PageUp:
      bar_->triggerAction(QAbstractSlider::SliderSingleStepSub);
      return true;
    case Qt::Key_Right:
    case Qt::Key_PageDown:
      bar_->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      return true;
    case Qt::Key_Home:
      bar_->triggerAction(QAbstractSlider::SliderToMinimum);
      return true;
    case Qt::Key_End:
      bar_->triggerAction(QAbstractSlider::SliderToMaximum);
      return true;
    default:
      return false;
  }
}

void TTimeBar::Wheel(const QWheelEvent& event) {
  QWheelEvent forwarded(QPointF(bar_->rect().center()), event.globalPosition(), event.pixelDelta(),
                        event.angleDelta(), event.buttons(), event.modifiers(), event.phase(),
                        event.inverted(), event.source());
  QCoreApplication::sendEvent(bar_, &forwarded);
}

}  // namespace scopera
