/*
 * Puts the outcome of an operator's command into Polish, once as a sentence for the operator and
 * once as the ending of a journal line. WriteFailureText picks the sentence by Outcome and lets
 * Accusative or Genitive supply the command in the case its verb needs. WriteOutcomeJournalText
 * names no command, because FinishWrite appends it to write.Details.
 */
#include "operator_write.h"

namespace scopera {

namespace {
// The command as the sentences need it: after "odrzucił" and "na" (accusative), and after
// "Nie wysłano" (genitive).
QString Accusative(const TOperatorWrite& write) {
  switch (write.Kind) {
    case TWriteKind::SetValue:
      return QString::fromUtf8("zmianę ") + write.Name;
    case TWriteKind::SwitchOn:
      return QString::fromUtf8("włączenie");
    case TWriteKind::SwitchOff:
      return QString::fromUtf8("wyłączenie");
    case TWriteKind::AlarmReset:
      return QString::fromUtf8("kasowanie alarmów");
  }
  return QString();
}

QString Genitive(const TOperatorWrite& write) {
  switch (write.Kind) {
    case TWriteKind::SetValue:
      return "zmiany " + write.Name;
    case TWriteKind::SwitchOn:
      return QString::fromUtf8("włączenia");
    case TWriteKind::SwitchOff:
      return QString::fromUtf8("wyłączenia");
    case TWriteKind::AlarmReset:
      return QString::fromUtf8("kasowania alarmów");
  }
  return QString();
}
}  // namespace

QString WriteFailureText(const TOperatorWrite& write) {
  switch (write.Outcome) {
    case TWriteOutcome::Refused:
      // The first arg fills %1 and the second %2, the code as a decimal number: SV1 refused with 3
      // gives "Regulator odrzucił zmianę SV1 (wyjątek 3)".
      return QString::fromUtf8("Regulator odrzucił %1 (wyjątek %2)")
          .arg(Accusative(write))
          .arg(write.Exception);
    case TWriteOutcome::NoAnswer:
      return QString::fromUtf8("Regulator nie odpowiedział na %1").arg(Accusative(write));
    case TWriteOutcome::NotSent:
      return QString::fromUtf8("Nie wysłano %1").arg(Genitive(write));
    // A command still waiting gives the same empty text as one carried out, so emptiness alone
    // does not prove success.
    case TWriteOutcome::Pending:
    case TWriteOutcome::Done:
      break;
  }
  return QString();
}

QString WriteOutcomeJournalText(const TOperatorWrite& write) {
  switch (write.Outcome) {
    case TWriteOutcome::Refused:
      return QString::fromUtf8("odrzucone przez regulator (wyjątek %1)").arg(write.Exception);
    case TWriteOutcome::NoAnswer:
      return QString::fromUtf8("brak odpowiedzi regulatora");
    case TWriteOutcome::NotSent:
      return QString::fromUtf8("nie wysłano");
    case TWriteOutcome::Pending:
    // On empty text FinishWrite adds no "; " and the details stay as they were.
    case TWriteOutcome::Done:
      break;
  }
  return QString();
}

}  // namespace scopera
