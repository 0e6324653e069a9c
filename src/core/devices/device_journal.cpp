/*
 * Makes the texts that describe an operator's action on a device for the journal. Most functions
 * only return text, made from the device's current names and units, so the caller can keep it
 * until the outcome of a command is known; JournalRename alone writes a line itself. The detail
 * builders all join old and new through ChangeText, which keeps the arrow the same throughout.
 */
#include "devices/device_journal.h"

#include <QStringList>

#include "devices/device.h"
#include "devices/name_tables.h"
#include "devices/value_text.h"
#include "integrity/journal.h"

namespace scopera {

namespace {
// An empty text becomes "brak", so neither side of the arrow is left blank.
QString ValueOrNothing(int index, int16_t value, const QString& unit) {
  const QString text = SetValueText(index, value, unit);
  return text.isEmpty() ? QString::fromUtf8("brak") : text;
}

QString Quoted(const QString& text) { return '"' + text + '"'; }
}  // namespace

QString JournalDevice(const TKVRDevice& device) {
  return TJournal::DeviceText(device.Name, device.Address);
}

QString ChangeText(const QString& before, const QString& after) {
  return before + " -> " + after;
}

QString RegisterNamesText(const QString& name, const QString& shortName, const QString& unit) {
  QString text = name;
  // A set value's short name is kept with "- " in front; the journal shows the name alone.
  const QString bareShort = shortName.startsWith("- ") ? shortName.mid(2) : shortName;
  // Each separator depends on what is already there: a unit alone gives "[°C]" with no leading
  // space.
  if (!bareShort.isEmpty()) text += (text.isEmpty() ? "" : " / ") + bareShort;
  if (!unit.isEmpty()) text += (text.isEmpty() ? "[" : " [") + unit + "]";
  return text;
}

TJournalAction SetValueJournalAction(int index) {
  if (index == kGEAR) return TJournalAction::Gear;
  if (index == kMODE) return TJournalAction::Mode;
  return TJournalAction::SetValue;
}

QString SetValueJournalDetails(const TKVRDevice& device, int index, int16_t before, int16_t after,
                               const QString& afterText) {
  // Guards the access to Params below; an index outside 0 to 7 gives an empty text.
  if (index < 0 || index >= kSetValues) return QString();
  const TParamReg& param = device.Params[index];
  const QString change =
      ChangeText(ValueOrNothing(index, before, param.Unit),
                 afterText.isEmpty() ? ValueOrNothing(index, after, param.Unit) : afterText);
  // Gear and mode need no name in front, as SetValueJournalAction gives each an action of its own.
  if (index == kGEAR || index == kMODE) return change;
  QString name = param.Name.isEmpty() ? "SV" + QString::number(index + 1) : param.Name;
  if (!param.User.isEmpty()) name += " - " + param.User;
  return name + ": " + change;
}

QString AlarmResetJournalDetails(uint32_t alarmWord, uint32_t code) {
  const auto hex = [](uint32_t word) {
    return QString::number(word, 16).toUpper().rightJustified(4, '0');
  };
  QString details = "Kod alarmu " + ChangeText(hex(alarmWord), hex(code));
  QStringList names;
  // Only bits set before and absent from the code sent count as cleared: 0005 -> 0004 leaves 0001,
  // so bit 0 is named. Bits that AlarmName has no text for appear as "bit 17" and so on.
  const uint32_t cleared = alarmWord & ~code;
  for (int bit = 0; bit < 32; ++bit) {
    if (!(cleared >> bit & 1)) continue;
    const QString name = AlarmName(bit);
    names.append(name.isEmpty() ? "bit " + QString::number(bit) : name);
  }
  if (!names.isEmpty()) details += " (" + names.join(", ") + ")";
  return details;
}

bool JournalRename(TJournal* journal, const TKVRDevice& device, const QString& what,
                   const QString& before, const QString& after) {
  if (!journal) return false;
  const QString change = ChangeText(Quoted(before), Quoted(after));
  // For the device itself the line carries the old name, whether or not device.Name has already
  // changed.
  return journal->Write(TJournalAction::Rename,
                        TJournal::DeviceText(what.isEmpty() ? before : device.Name, device.Address),
                        what.isEmpty() ? change : what + ": " + change);
}

}  // namespace scopera
