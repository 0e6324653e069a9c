/*
 * Shows the alarm text in a bold, framed label that carries its own palette. SetPhase swaps the
 * colours and SetDevices changes the wording, independently of each other, so a caller can blink
 * the field without touching its text.
 */
#include "alarm_field.h"

namespace scopera {

namespace {
// Each phase pairs a dark and a light colour, so the text stands out from its own field
// whatever lies around it.
const QColor kRed(192, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kMaroon(128, 0, 0);
const QColor kYellow(255, 255, 0);
}  // namespace

TAlarmField::TAlarmField(QWidget* parent) : QLabel(parent) {
  setObjectName("LAlarm");
  QFont font = this->font();
  font.setBold(true);
  font.setPixelSize(16);
  setFont(font);
  setAutoFillBackground(true);
  setMargin(2);
  setContentsMargins(6, 0, 6, 0);
  setFrameShape(QFrame::Box);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  SetPhase(0);
  ShowText();
}

void TAlarmField::SetPhase(int phase) {
  phase_ = phase;
  QPalette palette = this->palette();
  // Any phase other than 0 gets the maroon on yellow pair.
  palette.setColor(QPalette::WindowText, phase == 0 ? kWhite : kMaroon);
  palette.setColor(QPalette::Window, phase == 0 ? kRed : kYellow);
  setPalette(palette);
}

QColor TAlarmField::TextColour() const {
  return palette().color(QPalette::WindowText);
}

QColor TAlarmField::BackgroundColour() const {
  return palette().color(QPalette::Window);
}

void TAlarmField::SetDevices(const QStringList& devices) {
  // An unchanged list, order included, leaves the text and tooltip alone, so repeated reports cost
  // nothing.
  if (devices == devices_) return;
  devices_ = devices;
  ShowText();
}

void TAlarmField::ShowText() {
  QString text = "Alarm!";
  if (!devices_.isEmpty()) text += "  " + devices_.first();
  // Three devices give the first name followed by (+2).
  if (devices_.size() > 1) text += QString(" (+%1)").arg(devices_.size() - 1);
  setText(text);
  setToolTip(devices_.join("\n"));
}

}  // namespace scopera
