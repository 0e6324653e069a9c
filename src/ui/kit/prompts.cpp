/*
 * Asks the operator through modal Qt dialogs with Polish button texts. The message and question
 * methods all go through Run, which builds the box, waits in its event loop and returns the button
 * pressed. Run also reads the count kept by SetBusyCursor, so that a box shown during a long
 * operation gets a normal pointer.
 */
#include "prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QTimer>

namespace scopera {

// Static, so one hook serves the boxes of every instance.
std::function<void(QMessageBox&)> TMessageBoxPrompts::Answer;

bool AskText(QWidget* parent, const QString& caption, const QString& prompt, QString* text) {
  QInputDialog dialog(parent);
  dialog.setWindowTitle(caption);
  dialog.setLabelText(prompt);
  dialog.setTextValue(*text);
  dialog.setOkButtonText("OK");
  dialog.setCancelButtonText("Anuluj");
  if (dialog.exec() != QDialog::Accepted) return false;
  *text = dialog.textValue();
  return true;
}

void PolishButtons(QMessageBox& box) {
  const struct {
    QMessageBox::StandardButton Button;
    const char* Text;
  } texts[] = {
      {QMessageBox::Ok, "OK"},          {QMessageBox::Cancel, "Anuluj"},
      {QMessageBox::Yes, "Tak"},        {QMessageBox::No, "Nie"},
      {QMessageBox::Abort, "Przerwij"}, {QMessageBox::Retry, "Ponów"},
      {QMessageBox::Ignore, "Ignoruj"}, {QMessageBox::Close, "Zamknij"},
      {QMessageBox::Save, "Zapisz"},    {QMessageBox::Discard, "Odrzuć"},
      {QMessageBox::Apply, "Zastosuj"}, {QMessageBox::Help, "Pomoc"},
  };
  // Buttons the box does not have come back null and are skipped, so the box must already hold its
  // buttons when this is called.
  for (const auto& entry : texts)
    if (QAbstractButton* button = box.button(entry.Button))
      button->setText(QString::fromUtf8(entry.Text));
}

TMessageBoxPrompts::TMessageBoxPrompts(QWidget* parent) : parent_(parent) {}

TMessageBoxPrompts::~TMessageBoxPrompts() {
  // A busy cursor left behind would outlive the operation that set it.
  while (busy_ > 0) SetBusyCursor(false);
}

void TMessageBoxPrompts::SetParent(QWidget* parent) {
  parent_ = parent;
}

QMessageBox::StandardButton TMessageBoxPrompts::Run(QMessageBox::Icon icon, const QString& text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton) {
  // The guarded pointer turns null when the parent widget is destroyed, and the active window then
  // takes over.
  QWidget* parent = parent_ ? parent_.data() : QApplication::activeWindow();
  const QString title = Title ? Title() : QGuiApplication::applicationDisplayName();
  QMessageBox box(icon, title, text, buttons, parent);
  box.setDefaultButton(defaultButton);
  PolishButtons(box);
  // A question must be answered even while the hourglass is up for the operation asking it.
  const bool busy = busy_ > 0;
  // Override cursors form a stack: the arrow goes on top of the wait cursor, and the restore after
  // exec removes just the arrow.
  if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
  if (Answer) {
    QPointer<QMessageBox> shown(&box);
    // A zero timer fires only once exec runs its event loop, so the hook meets a box that is
    // already waiting for a click.
    QTimer::singleShot(0, &box, [shown] {
      if (shown && Answer) Answer(*shown);
    });
  }
  const auto answer = QMessageBox::StandardButton(box.exec());
  if (busy) QApplication::restoreOverrideCursor();
  return answer;
}

void TMessageBoxPrompts::ShowError(const QString& text) {
  Run(QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

void TMessageBoxPrompts::ShowInformation(const QString& text) {
  Run(QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

void TMessageBoxPrompts::ShowWarning(const QString& text) {
  Run(QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool TMessageBoxPrompts::AskYesNo(const QString& text) {
  // Enter answers Yes, the default; Escape or closing the box counts as No and gives false.
  return Run(QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
         QMessageBox::Yes;
}

bool TMessageBoxPrompts::AskOkCancel(const QString& text) {
  return Run(QMessageBox::Warning, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
         QMessageBox::Ok;
}

void TMessageBoxPrompts::SetBusyCursor(bool busy) {
  if (busy) {
    // The count matches the wait cursors pushed here: after two calls with true, one with false
    // leaves the hourglass up.
    ++busy_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (busy_ > 0) {
    // Guarded by the count, so a surplus "not busy" cannot pop a cursor set elsewhere.
    --busy_;
    QApplication::restoreOverrideCursor();
  }
}

}  // namespace scopera
