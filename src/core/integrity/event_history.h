#pragma once

#include <QString>
#include <QStringList>

namespace scopera {

class TOperatorPrompts;

// The event history: a file in the system folder with a copy in the registry store that
// survives the file's deletion. Lines are B64(time stamp) + '@' + B64(text).

// Appends the event to the history file and writes it into the history key. False when the
// history file could not be written.
bool RecordEvent(const QString& text);
QString EventHistoryPath();  // the system folder + "XqRes.dll"

// The first run on this computer: neither copy of the event history exists yet. The answer is
// given once per program run and kept.
class TFirstRun {
 public:
  bool Check();

 private:
  enum { kNotAsked, kNo, kYes } answer_ = kNotAsked;
};

void ClearEventHistory(TOperatorPrompts& prompts);
// Display lines: decoded time stamp, TAB, decoded text.
QStringList ReadEventHistory();

}  // namespace scopera
