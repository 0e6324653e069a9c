/*
 * Stands in for the operator: messages become log events of matching severity, while questions are
 * logged as warnings with the refusing answer and return false without waiting for input.
 */
#include "service_prompts.h"

#include "service_log.h"

namespace scopera {

void TServicePrompts::ShowError(const QString& text) {
  log_.Event(svError, text);
}

void TServicePrompts::ShowInformation(const QString& text) {
  log_.Event(svInfo, text);
}

void TServicePrompts::ShowWarning(const QString& text) {
  log_.Event(svWarning, text);
}

bool TServicePrompts::AskYesNo(const QString& text) {
  log_.Event(svWarning, text + QString::fromUtf8(" — bez operatora: Nie"));
  return false;
}

bool TServicePrompts::AskOkCancel(const QString& text) {
  log_.Event(svWarning, text + QString::fromUtf8(" — bez operatora: Anuluj"));
  return false;
}

}  // namespace scopera
