#include "set_value_area.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <algorithm>

#include "devices/device.h"
#include "devices/name_tables.h"
#include "devices/value_input.h"
#include "devices/value_text.h"
#include "link/controller.h"
#include "platform/operator_prompts.h"
#include "settings/settings_pictures.h"
#include "settings/value_edit.h"

namespace scopera {

namespace {
const char* const kNames[] = {"SV1", "HUM", "SV2", "GEAR", "MODE"};
constexpr int kSendDelayMs = 1000;

QToolButton* MakeStepButton(QWidget* parent, const QString& name, bool up) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(StepIcon(up));
  button->setAutoRaise(true);
  // The edit box keeps the focus while its value is stepped.
  button->setFocusPolicy(Qt::NoFocus);
  button->hide();
  return button;
}
}  // namespace

TSetValueArea::TSetValueArea(TKVRDevice& device, TController& controller, int index,
                             QWidget* parent)
    : QWidget(parent), device_(device), controller_(controller), index_(index) {
  const QString name = kNames[index];
  setObjectName("P_" + name);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(2);
  row_->addStretch(0);  // the room left of a value that sits at the right edge
  if (Numeric()) {
    edit_ = new TValueEdit(this);
    edit_->setObjectName("ED_" + name);
    connect(edit_, &TValueEdit::Entered, this, &TSetValueArea::Entered);
    connect(edit_, &TValueEdit::Left, this, &TSetValueArea::Left);
    connect(edit_, &QLineEdit::textEdited, this, &TSetValueArea::Typed);
  } else {
    label_ = new QLabel(this);
    label_->setObjectName("L_" + name);
    label_->setFrameShape(QFrame::StyledPanel);
    label_->setFrameShadow(QFrame::Sunken);
    label_->setAutoFillBackground(true);
    label_->setBackgroundRole(QPalette::Base);
    label_->setMargin(1);
  }
  ValueControl()->hide();
  row_->addWidget(ValueControl(), 1);
  minus_ = MakeStepButton(this, "IM_" + name + "_MINUS", false);
  plus_ = MakeStepButton(this, "IM_" + name + "_PLUS", true);
  row_->addWidget(minus_);
  row_->addWidget(plus_);

  if (Numeric()) {
    // A number repeats while its button is held; the window runs the repeat.
    connect(plus_, &QToolButton::pressed, this, [this] { emit StepPressed(index_, 1); });
    connect(minus_, &QToolButton::pressed, this, [this] { emit StepPressed(index_, -1); });
    connect(plus_, &QToolButton::released, this, &TSetValueArea::StepReleased);
    connect(minus_, &QToolButton::released, this, &TSetValueArea::StepReleased);
  } else {
    connect(plus_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(minus_, &QToolButton::clicked, this, [this] { Step(-1); });
  }

  sendTimer_.setSingleShot(true);
  sendTimer_.setInterval(kSendDelayMs);
  sendTimer_.setObjectName("SendTimer_" + name);
  connect(&sendTimer_, &QTimer::timeout, this, &TSetValueArea::Send);
  Param().RepeatTimer = &sendTimer_;
  Param().DisplayControl = ValueControl();
  SetOperable(false);
}

TSetValueArea::~TSetValueArea() {
  if (!detached_) Detach();
}

bool TSetValueArea::Numeric() const {
  return index_ == kSV1 || index_ == kHUM || index_ == kSV2;
}

QWidget* TSetValueArea::ValueControl() const {
  if (edit_) return edit_;
  return label_;
}

TParamReg& TSetValueArea::Param() const {
  return device_.Params[index_];
}

int16_t TSetValueArea::Reported() const {
  return device_.Sample.SV[index_];
}

void TSetValueArea::ShowReported() {
  if (detached_ || Param().Editing) return;
  const int16_t value = Reported();
  QWidget* control = ValueControl();
  if (!SetValuePresent(value)) {
    control->hide();
    minus_->hide();
    plus_->hide();
    return;
  }
  Param().Pending = value;
  control->show();
  minus_->setVisible(operable_);
  plus_->setVisible(operable_);
  ShowPending();
  SetBold(false);
}

void TSetValueArea::ShowPending() {
  const QString text = SetValueText(index_, Param().Pending, Param().Unit);
  if (edit_)
    edit_->setText(text);
  else
    label_->setText(text);
}

// Called with every answer of the device: only a change does any work.
void TSetValueArea::SetOperable(bool operable) {
  if (operableShown_ && operable == operable_) return;
  operableShown_ = true;
  operable_ = operable;
  setEnabled(operable);
  const bool shown = !ValueControl()->isHidden();
  minus_->setVisible(operable && shown);
  plus_->setVisible(operable && shown);
  PlaceValue();
}

// Wide enough for the longest value a set value shows, in the window's font.
void TSetValueArea::PlaceValue() {
  QWidget* control = ValueControl();
  const QFontMetrics metrics = control->fontMetrics();
  int width = 0;
  for (const QString& text : {QString::fromUtf8("-000,0°C"), GearName(0), GearName(3)})
    width = std::max(width, metrics.horizontalAdvance(text));
  width += 4 * metrics.averageCharWidth();  // the frame and the margins inside it
  row_->setStretch(0, operable_ ? 0 : 1);
  row_->setStretch(1, operable_ ? 1 : 0);
  if (operable_) {
    control->setMinimumWidth(width);
    control->setMaximumWidth(QWIDGETSIZE_MAX);
  } else {
    control->setFixedWidth(width);
  }
}

void TSetValueArea::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange && operableShown_) PlaceValue();
}

void TSetValueArea::SetBold(bool bold) {
  // Only the weight is set; the rest of the font still follows the window's.
  QFont font;
  font.setBold(bold);
  ValueControl()->setFont(font);
}

void TSetValueArea::MarkEditing() {
  Param().Editing = true;
  SetBold(true);
}

bool TSetValueArea::Step(int direction) {
  if (detached_) return false;
  TParamReg& param = Param();
  if (Numeric()) {
    const int reported = Reported();
    if (direction > 0 ? reported >= param.Max : reported <= param.Min) return false;
    // A held button stops at the limit: what lies beyond would never be sent.
    const int next = param.Pending + direction;
    if (!InSetValueRange(param, next)) return false;
    MarkEditing();
    sendTimer_.start();  // one second after the last step
    param.Pending = int16_t(next);
  } else {
    // A gear or mode the controller does not have (or no name of the list) is no place to
    // step from.
    if (!InSetValueRange(param, param.Pending)) return false;
    if (direction > 0 ? param.Pending >= param.Max : param.Pending <= param.Min) return false;
    MarkEditing();
    // A second click within the second does not put the send off.
    if (!sendTimer_.isActive()) sendTimer_.start();
    param.Pending = int16_t(param.Pending + direction);
  }
  ShowPending();
  return true;
}

void TSetValueArea::BeginHold() {
  if (!detached_ && !sendTimer_.isActive()) Param().Pending = Reported();
}

void TSetValueArea::Entered() {
  if (detached_) return;
  TParamReg& param = Param();
  param.Editing = true;
  if (!sendTimer_.isActive()) param.Pending = Reported();
  edit_->setText(EditTenthsText(param.Pending));
}

void TSetValueArea::Typed() {
  if (detached_) return;
  const std::optional<int16_t> typed = TypedTenths(edit_->text());
  if (!typed || *typed != Reported()) MarkEditing();
}

void TSetValueArea::Left() {
  if (detached_) return;
  TParamReg& param = Param();
  const std::optional<double> number = TypedTenthsAnySize(edit_->text());
  if (param.Editing && number && !InSetValueRange(param, *number)) {
    // Never sent: the box shows the reported value again, and the operator learns the range.
    RefuseTyped();
    return;
  }
  if (param.Editing) {
    const std::optional<int16_t> typed = TypedTenths(edit_->text());
    if (typed && (*typed != Reported() || sendTimer_.isActive())) {
      param.Pending = *typed;
      sendTimer_.start();
    } else if (!sendTimer_.isActive()) {
      // Nothing readable, or the value the controller already has: nothing goes out, and the
      // box shows the reported value again.
      param.Editing = false;
      param.Pending = Reported();
      SetBold(false);
    }
  }
  ShowPending();
}

void TSetValueArea::RefuseTyped() {
  TParamReg& param = Param();
  sendTimer_.stop();
  param.Editing = false;
  param.Pending = Reported();
  SetBold(false);
  ShowPending();
  // Told once the box has been left, not inside the change of focus.
  QTimer::singleShot(0, this, [this] {
    if (!detached_ && controller_.Prompts)
      controller_.Prompts->ShowWarning(OutOfRangeText(index_, Param()));
  });
}

void TSetValueArea::Send() {
  sendTimer_.stop();
  if (detached_) return;
  SetBold(false);
  controller_.WriteSetValue(&device_, index_);
}

void TSetValueArea::Detach() {
  detached_ = true;
  sendTimer_.stop();
  TParamReg& param = Param();
  if (param.RepeatTimer == &sendTimer_) param.RepeatTimer = nullptr;
  if (param.DisplayControl == ValueControl()) param.DisplayControl = nullptr;
  // A change not sent goes with the window; a window opened later shows the reported value.
  param.Editing = false;
  param.Pending = TParamReg::kNoPending;
}

}  // namespace scopera
