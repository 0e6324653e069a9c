#pragma once

#include <QString>
#include <cstdint>

#include "integrity/journal.h"

namespace scopera {

class TKVRDevice;

// What an operator's command asks of a controller.
enum class TWriteKind : uint8_t { SetValue, SwitchOn, SwitchOff, AlarmReset };

// What became of it. Until the answer or its time-out the command is Pending.
enum class TWriteOutcome : uint8_t {
  Pending,
  Done,      // the controller answered it
  Refused,   // the controller answered with an exception
  NoAnswer,  // no answer came; it may still have been carried out
  NotSent,  // it never left the station (the link was lost, the device removed, the station closed)
};

// One command of the operator on its way to a controller, with what the journal and the windows
// tell of it once its outcome is known. Set values are kept as the station keeps them (GEAR one
// above the controller's number).
struct TOperatorWrite {
  int Address = 0;
  QString DeviceText;  // "Hala 5 (adres 5)", as it was when the command was given
  QString UserName;    // who gave it; empty for nobody
  TWriteKind Kind = TWriteKind::SetValue;
  int Index = -1;      // SetValue: SV1 0 ... MODE 4
  QString Name;        // SetValue: "SV1", "MODE"
  int16_t Before = 0;  // SetValue: the value shown before
  int16_t After = 0;   // SetValue: the value sent
  uint32_t Code = 0;   // AlarmReset: the alarm word sent
  TJournalAction Action = TJournalAction::SetValue;
  QString Details;  // the journal line's details, without the outcome
  TWriteOutcome Outcome = TWriteOutcome::Pending;
  uint8_t Exception = 0;  // Refused: the controller's exception code

  bool Failed() const {
    return Outcome == TWriteOutcome::Refused || Outcome == TWriteOutcome::NoAnswer ||
           Outcome == TWriteOutcome::NotSent;
  }
};

// What the operator is told of a command that failed, without the device:
// "Regulator odrzucił zmianę MODE (wyjątek 2)", "Regulator nie odpowiedział na włączenie",
// "Nie wysłano kasowania alarmów (brak połączenia)". Empty for a command that was carried out.
QString WriteFailureText(const TOperatorWrite& write);

// The outcome as the journal line ends with it: "odrzucone przez regulator (wyjątek 2)",
// "brak odpowiedzi regulatora", "nie wysłano"; empty for a command carried out.
QString WriteOutcomeJournalText(const TOperatorWrite& write);

}  // namespace scopera
