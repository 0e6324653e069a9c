#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace scopera {

class TController;
class TKVRDevice;
class TValueEdit;
struct TParamReg;

// One set value of "Aktualne parametry": the area that shows it - an edit box for SV1, HUM and
// SV2, a label with the name of the gear or mode for GEAR and MODE - with its "−" and "+"
// pictures, and the timer that sends it one second after the operator's last change.
class TSetValueArea : public QWidget {
  Q_OBJECT

 public:
  TSetValueArea(TKVRDevice& device, TController& controller, int index, QWidget* parent);
  ~TSetValueArea() override;

  int Index() const { return index_; }
  bool Numeric() const;
  QWidget* ValueControl() const;
  TValueEdit* Edit() const { return edit_; }     // SV1, HUM, SV2
  QLabel* ValueLabel() const { return label_; }  // GEAR, MODE
  QToolButton* Plus() const { return plus_; }
  QToolButton* Minus() const { return minus_; }
  QTimer& SendTimer() { return sendTimer_; }

  // Shows the reported value, unless the operator is changing it; hidden when the controller
  // does not have the value.
  void ShowReported();
  // Usable: the value fills the area with its pictures beside it. Not usable: the area is
  // disabled and the value sits at its right edge without pictures.
  void SetOperable(bool operable);

  // "+" (1) or "−" (-1): a tenth for a number, the next name for GEAR and MODE. Nothing happens
  // at the limit, for a number neither when the reported value is at it nor when the pending one
  // would pass it; false then.
  bool Step(int direction);
  // A held "+" or "−" starts from the reported value, unless a change is waiting to be sent.
  void BeginHold();

  // The window closes: a change still waiting is not sent, and the device forgets the window.
  void Detach();

 signals:
  // A number's "+" or "−" went down or up; the window repeats the step while it is held.
  void StepPressed(int index, int direction);
  void StepReleased();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void PlaceValue();
  TParamReg& Param() const;
  int16_t Reported() const;
  void ShowPending();
  void SetBold(bool bold);
  void MarkEditing();
  void Entered();
  void Typed();
  void Left();
  // A typed value outside the register's range.
  void RefuseTyped();
  void Send();

  TKVRDevice& device_;
  TController& controller_;
  const int index_;
  QHBoxLayout* row_;
  TValueEdit* edit_ = nullptr;
  QLabel* label_ = nullptr;
  QToolButton* minus_;
  QToolButton* plus_;
  QTimer sendTimer_;
  bool operable_ = false;
  bool operableShown_ = false;  // SetOperable has run once
  bool detached_ = false;
};

}  // namespace scopera
