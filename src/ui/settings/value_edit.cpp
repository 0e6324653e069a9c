#include "value_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QTimer>

namespace scopera {

TValueEdit::TValueEdit(QWidget* parent) : QLineEdit(parent) {}

void TValueEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    emit Left();
    return;
  }
  // Escape belongs to the window around the box: it closes a dialog wherever the focus is.
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  const QString text = event->text();
  // Keys that type nothing (arrows, Delete, shortcuts) edit the box as usual; so do the control
  // characters up to 12 (backspace among them).
  const bool typesCharacter = !text.isEmpty() && text[0].unicode() > 12 &&
                              event->key() != Qt::Key_Delete &&
                              !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (!typesCharacter) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const QChar c = text[0];
  if (c == '.' || c == ',') {
    insert(QLocale().decimalPoint());
  } else if ((c >= '0' && c <= '9') || c == '+' || c == '-') {
    QLineEdit::keyPressEvent(event);
  }
  event->accept();  // anything else is dropped
}

void TValueEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (inside_ || event->reason() == Qt::PopupFocusReason) return;
  inside_ = true;
  emit Entered();
  // A click places the cursor after the focus arrives; the selection of the whole text follows
  // it.
  QTimer::singleShot(0, this, [this] {
    if (hasFocus()) selectAll();
  });
}

void TValueEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  const Qt::FocusReason reason = event->reason();
  if (!inside_ || reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return;
  inside_ = false;
  emit Left();
}

}  // namespace scopera
