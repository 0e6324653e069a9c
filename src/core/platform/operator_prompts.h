#pragma once

#include <QString>

namespace scopera {

// How the core talks to the operator. The core never opens a dialog itself: the UI implements
// this with message boxes, tests with scripted answers.
class TOperatorPrompts {
 public:
  virtual ~TOperatorPrompts() = default;
  virtual void ShowError(const QString& text) = 0;
  virtual void ShowInformation(const QString& text) = 0;
  // A message with the warning icon and an OK button. Prompts that draw no icons show it as
  // information.
  virtual void ShowWarning(const QString& text) { ShowInformation(text); }
  // A warning with the buttons Yes and No; true for Yes.
  virtual bool AskYesNo(const QString& text) = 0;
  // A warning with the buttons OK and Cancel; true for OK.
  virtual bool AskOkCancel(const QString& text) = 0;
  // The hourglass cursor around long operations.
  virtual void SetBusyCursor(bool busy) = 0;
};

// Used until the UI installs its own: says nothing and answers No.
class TSilentPrompts : public TOperatorPrompts {
 public:
  void ShowError(const QString&) override {}
  void ShowInformation(const QString&) override {}
  bool AskYesNo(const QString&) override { return false; }
  bool AskOkCancel(const QString&) override { return false; }
  void SetBusyCursor(bool) override {}
};

}  // namespace scopera
