#pragma once

#include <QString>

#include <cstdint>

namespace scopera {

class TJournal;
class TKVRDevice;
enum class TJournalAction;

// The journal lines of what an operator does to a device, in the words the station shows: the
// device by name and address, set values in their units, gear and mode by name, alarm bits by
// name.

// "Hala 1 (adres 5)".
QString JournalDevice(const TKVRDevice& device);

// The journal line of a command to the controller is written once its outcome is known, so
// the texts are made when the command is given and kept with it.

// The action of a set value: "Zmiana wartości zadanej" for SV1, HUM, SV2; "Bieg", "Tryb".
TJournalAction SetValueJournalAction(int index);
// A set value as the station keeps it (GEAR by the station's number, one above the
// controller's), before and after: "SV1: 21,0°C -> 22,5°C", "II bieg -> I bieg". `afterText`,
// when given, names the new value instead (the group dialog's "Auto").
QString SetValueJournalDetails(const TKVRDevice& device, int index, int16_t before, int16_t after,
                               const QString& afterText = QString());
// "Kasowanie alarmów": the alarm word before, the word sent, and the bits that go by name.
QString AlarmResetJournalDetails(uint32_t alarmWord, uint32_t code);
// "Zmiana nazwy" of the device itself, or of one of its registers or set values (`what`, for
// instance "B1"; empty for the device), written at once. A missing journal (nullptr) writes
// nothing; true when the line was written.
bool JournalRename(TJournal* journal, const TKVRDevice& device, const QString& what,
                   const QString& before, const QString& after);

// The names of a register or set value as one text for a rename: "Nawiew / Naw [°C]" (each
// part only when there is one; a set value's short name without its "- ").
QString RegisterNamesText(const QString& name, const QString& shortName, const QString& unit);

// The details of a change, "<before> -> <after>" (the arrow of the journal, which code page
// 1250 can write).
QString ChangeText(const QString& before, const QString& after);

}  // namespace scopera
