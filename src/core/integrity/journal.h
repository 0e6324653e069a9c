#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/date_time.h"

namespace scopera {

class TCurrentUser;

// What an operator did at the station, each with the one text the journal writes for it.
enum class TJournalAction {
  SetValue,
  Gear,
  Mode,
  SwitchOn,
  SwitchOff,
  AlarmReset,
  GroupSettings,
  Rename,
  Silence,
  Login,
  Logout,
  PasswordChange,
  NewAccount,
  AccountChange,
  LockAccount,
  UnlockAccount,
  AlarmHistoryCleared,
  NotifySettings,
};

QString JournalActionText(TJournalAction action);
// Every action text, in the order above (for a viewer's filter).
QStringList JournalActionTexts();

// The journal of operator actions, data.dsj in the program folder: one line per action, readable
// in a text editor, in code page 1250 with CR LF. A line is five fields separated by one TAB:
//   time stamp ("2017/01/03 14:10:16.007"), user ("Gość" for nobody), device ("Hala 1 (adres 5)"
//   or "—"), action, details.
// A TAB or a line break inside a field is written as a space. The file is guarded like the
// alarm and user files: its checksum (value "OJFCRC") is compared before each line is added
// and stored after, and a difference becomes the event "Niepoprawny plik :" + path.
class TJournal {
 public:
  explicit TJournal(const TCurrentUser* user = nullptr);

  static QString Path();  // ProgramFolder() + "data.dsj"
  static QString ChecksumName();
  static QString DeviceText(const QString& name, int address);  // "<name> (adres <address>)"
  static QString NoDevice();                                     // "—"
  static QString Guest();                                        // "Gość"

  // A station from before the journal has neither the file nor its checksum: there is nothing
  // to compare yet, and the value of the missing file is stored without an event, so that its
  // first line, its first view or the next start-up report no false difference. True when it
  // did so.
  static bool AdoptGuard();

  // What a view does before it shows the journal: a difference from the stored checksum (an
  // edit from outside) becomes the event, as for the alarm history.
  static void CheckBeforeView();

  // One line for the action; an empty device is written as "—". False when the line could not
  // be written (LastError says why); the stored checksum is then left as it was.
  bool Write(TJournalAction action, const QString& device, const QString& details);
  // The same for an action of `userName` (empty for nobody), who need not be the one logged in
  // now: a command to a controller is written when its answer has come.
  bool WriteFor(const QString& userName, TJournalAction action, const QString& device,
                const QString& details);
  const QString& LastError() const { return error_; }

  std::function<TDateTime()> Clock = Now;  // the time of writing; tests fix it
  // A line the disk refused, with the reason; told once until a line is written again.
  std::function<void(const QString& error)> OnWriteFailed;

 private:
  const TCurrentUser* user_;
  QString error_;
  bool failing_ = false;
};

// One line of the journal as read back. A line that is not five fields with a readable time
// stamp is kept as what it is: Damaged, with its text in Text and the fields empty.
struct TJournalRecord {
  TDateTime Time = 0;
  QString TimeText;
  QString User;
  QString Device;
  QString Action;
  QString Details;
  bool Damaged = false;
  QString Text;    // the whole line as it stands in the file
  int64_t Line = 0;  // its number in the file, from 1
};

// The fields joined by TAB as the file holds them; a damaged record gives its text.
QString JournalLineText(const TJournalRecord& record);

// Every line of the journal, oldest first, after the checksum check every view of a guarded
// file makes. A missing file is an empty journal; one that cannot be read gives nothing and
// the reason in `error`.
std::vector<TJournalRecord> ReadJournal(QString* error = nullptr);
// The lines of a journal's bytes; a last line without its CR LF (a write cut short) counts.
std::vector<TJournalRecord> ParseJournal(const QByteArray& bytes);
TJournalRecord ParseJournalLine(const QByteArray& line);

}  // namespace scopera
