#pragma once

#include "platform/operator_prompts.h"

namespace scopera {

class TServiceLog;

// Nobody sits at the service to answer. What the desktop station would show goes to the log,
// and a question is answered as the safe default and logged with that answer: No and Cancel,
// the answers that go ahead with nothing (the link that could not be reached stays on and is
// tried again; an operation that needs somebody logged in is not done).
class TServicePrompts : public TOperatorPrompts {
 public:
  explicit TServicePrompts(TServiceLog& log) : log_(log) {}

  void ShowError(const QString& text) override;
  void ShowInformation(const QString& text) override;
  void ShowWarning(const QString& text) override;
  bool AskYesNo(const QString& text) override;
  bool AskOkCancel(const QString& text) override;
  void SetBusyCursor(bool) override {}

 private:
  TServiceLog& log_;
};

}  // namespace scopera
