#pragma once

#include <QStringList>
#include <deque>
#include <functional>

#include "platform/operator_prompts.h"

namespace scopera::testing {

// Prompts that keep warnings, errors and questions apart, answer questions from a script
// (empty: Yes) and let a test look at the window at the moment a warning shows.
class WarningPrompts : public TOperatorPrompts {
 public:
  void ShowError(const QString& text) override { Errors.append(text); }
  void ShowInformation(const QString& text) override { Infos.append(text); }
  void ShowWarning(const QString& text) override {
    Warnings.append(text);
    if (OnWarning) OnWarning();
  }
  bool AskYesNo(const QString& text) override { return Ask(text); }
  bool AskOkCancel(const QString& text) override { return Ask(text); }
  void SetBusyCursor(bool) override {}

  QStringList Warnings, Errors, Infos, Questions;
  std::deque<bool> Answers;
  std::function<void()> OnWarning;

 private:
  bool Ask(const QString& text) {
    Questions.append(text);
    if (Answers.empty()) return true;
    const bool answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
};

}  // namespace scopera::testing
