#pragma once

#include <QLineEdit>

namespace scopera {

// An edit box for a value in tenths. It takes digits, "+", "-", the decimal separator and the
// editing keys; "." and "," both become the locale's separator, so 21.5 typed on a Polish
// station reads 21,5. Other characters are dropped. Enter ends the entry as leaving the box
// does; Escape is left to the window around it.
class TValueEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TValueEdit(QWidget* parent = nullptr);

 signals:
  // The operator came into the box, or left it (also by Enter). Focus that only goes to a pop-up
  // menu or another application and comes back does not count: the operator is still in the
  // box.
  void Entered();
  void Left();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool inside_ = false;
};

}  // namespace scopera
