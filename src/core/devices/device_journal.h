#pragma once

#include <QString>

#include <cstdint>

namespace scopera {

class TJournal;
class TKVRDevice;

// The journal lines of what an operator does to a device, one call per action, in the words
// the station shows: the device by name and address, set values in their units, gear and mode
// by name, alarm bits by name. A missing journal (nullptr) writes nothing; each returns whether
// the line was written.

// "Hala 1 (adres 5)".
QString JournalDevice(const TKVRDevice& device);

// A set value as the station keeps it (GEAR by the station's number, one above the
// controller's), before and after: "Zmiana wartości zadanej" ("SV1: 21,0°C -> 22,5°C"), "Bieg", "Tryb".
bool JournalSetValue(TJournal* journal, const TKVRDevice& device, int index, int16_t before,
                     int16_t after);
// "Włączenie" / "Wyłączenie".
bool JournalSwitch(TJournal* journal, const TKVRDevice& device, bool on);
// "Kasowanie alarmów": the alarm word before, the word sent, and the bits that go by name.
bool JournalAlarmReset(TJournal* journal, const TKVRDevice& device, uint32_t alarmWord,
                       uint32_t code);
// "Zmiana nazwy" of the device itself, or of one of its registers or set values (`what`, for
// instance "B1"; empty for the device).
bool JournalRename(TJournal* journal, const TKVRDevice& device, const QString& what,
                   const QString& before, const QString& after);

// The names of a register or set value as one text for a rename: "Nawiew / Naw [°C]" (each
// part only when there is one; a set value's short name without its "- ").
QString RegisterNamesText(const QString& name, const QString& shortName, const QString& unit);

// The details of a change, "<before> -> <after>" (the arrow of the journal, which code page
// 1250 can write).
QString ChangeText(const QString& before, const QString& after);

}  // namespace scopera
