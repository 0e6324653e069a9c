#pragma once

#include <QMessageBox>
#include <QPointer>
#include <functional>

#include "platform/operator_prompts.h"

class QWidget;

namespace scopera {

// The station speaks Polish whatever the desktop's language and whether Qt's translations are
// installed or not: every standard button of a message box gets its Polish text.
void PolishButtons(QMessageBox& box);
// A line of text asked in a small dialog with "OK" and "Anuluj", starting with `text`; false when
// cancelled (`text` is then left as it was).
bool AskText(QWidget* parent, const QString& caption, const QString& prompt, QString* text);

// The core's questions and messages as modal message boxes over `parent` (the active window
// when there is none), with Polish buttons.
class TMessageBoxPrompts : public TOperatorPrompts {
 public:
  explicit TMessageBoxPrompts(QWidget* parent = nullptr);
  ~TMessageBoxPrompts() override;

  void ShowError(const QString& text) override;
  void ShowInformation(const QString& text) override;
  void ShowWarning(const QString& text) override;
  bool AskYesNo(const QString& text) override;
  bool AskOkCancel(const QString& text) override;
  // Nested calls are counted: the cursor comes back with the last "not busy".
  void SetBusyCursor(bool busy) override;

  void SetParent(QWidget* parent);
  // The caption of every box: the application title, which follows the main window's caption.
  // Unset: the application's name.
  std::function<QString()> Title;

  // For widget tests: when set, called with every box as soon as it is showing, from inside
  // its modal loop. It answers by clicking one of the box's buttons.
  static std::function<void(QMessageBox&)> Answer;

 private:
  QMessageBox::StandardButton Run(QMessageBox::Icon icon, const QString& text,
                                  QMessageBox::StandardButtons buttons,
                                  QMessageBox::StandardButton defaultButton);

  QPointer<QWidget> parent_;
  int busy_ = 0;
};

}  // namespace scopera
