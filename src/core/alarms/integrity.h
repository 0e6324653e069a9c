#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace scopera {

class TOperatorPrompts;

// Checksums of the data files the station writes (Alarm.log, data.dsh, data.dsu, data.dsl),
// kept in the registry store, and the event history that records every difference found.
// Value names before encoding: "AHFCRC", "SAHFCRC", "UFCRC", "LHFCRC".

// CRC-32 (ZIP/zlib) of the whole file; 0 for a missing or empty file.
uint32_t FileCrc32(const QString& path);
bool StoreChecksum(const QString& valueName, const QString& path);
bool VerifyChecksum(const QString& valueName, const QString& path);
// The check before a write (and before a view of the file): a difference becomes the event
// "Niepoprawny plik :" + path.
void CheckBeforeWrite(const QString& valueName, const QString& path);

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
