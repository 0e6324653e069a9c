/*
 * Appends operator actions to a TAB-separated log and reads that log back as records. Writing runs
 * from Write through WriteFor, which joins the cleaned fields, compares the file with its stored
 * checksum, appends the line and stores the new checksum. The comparison has to precede the
 * append, or the new checksum would cover up an outside edit. Reading runs from ReadJournal
 * through TLineSplitter, which cuts blocks of bytes into lines for ParseJournalLine. The field
 * order in WriteFor and in ParseJournalLine must stay the same.
 */
#include "integrity/journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include "integrity/checksums.h"
#include "integrity/current_user.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"
#include "platform/time_stamp.h"

namespace scopera {

namespace {
// An action without details still ends in its fourth TAB, and split keeps the empty last part, so
// the count stays five.
constexpr int kFields = 5;
// A line longer than this is no line the station wrote; it is kept cut, as a damaged one, so
// a file of junk without line breaks cannot take the memory.
constexpr int kMaxLineBytes = 64 * 1024;
constexpr qint64 kReadBlock = 256 * 1024;

// An enum value without an entry in the table gets an empty action field. JournalActionTexts
// returns the table's order, so the table has to follow the enum.
struct TActionText {
  TJournalAction Action;
  const char* Text;
};
// The one list of the journal's action texts.
constexpr TActionText kActionTexts[] = {
    {TJournalAction::SetValue, "Zmiana wartości zadanej"},
    {TJournalAction::Gear, "Bieg"},
    {TJournalAction::Mode, "Tryb"},
    {TJournalAction::SwitchOn, "Włączenie"},
    {TJournalAction::SwitchOff, "Wyłączenie"},
    {TJournalAction::AlarmReset, "Kasowanie alarmów"},
    {TJournalAction::GroupSettings, "Ustawienia zbiorowe"},
    {TJournalAction::Rename, "Zmiana nazwy"},
    {TJournalAction::Silence, "Wyciszenie alarmu"},
    {TJournalAction::Login, "Zalogowanie"},
    {TJournalAction::Logout, "Wylogowanie"},
    {TJournalAction::PasswordChange, "Zmiana hasła"},
    {TJournalAction::NewAccount, "Nowe konto"},
    {TJournalAction::AccountChange, "Zmiana konta"},
    {TJournalAction::LockAccount, "Zablokowanie konta"},
    {TJournalAction::UnlockAccount, "Odblokowanie konta"},
    {TJournalAction::AlarmHistoryCleared, "Wyczyszczenie historii alarmów"},
    {TJournalAction::NotifySettings, "Zmiana ustawień powiadomień"},
};

// A field holds no TAB and no line break: they would split the line.
QString Field(QString text) {
  // Replaced one for one, so a CR LF inside a name becomes two spaces.
  for (QChar& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}

// A file that does not end with its last line's break (a write cut short, an editor that left
// none) gets one first, so the new line does not join the torn one.
bool EndsWithLineBreak(const QString& path) {
  QFile file(path);
  // A missing or empty file has no torn line to close off.
  if (!file.open(QIODevice::ReadOnly) || file.size() == 0) return true;
  // A tail torn between CR and LF counts as unended too. That line then ends in CR CR LF, and the
  // reader strips both CRs.
  return file.seek(file.size() - 1) && file.read(1) == "\n";
}

bool IsTimeStamp(const QString& text) {
  // Checks the shape alone: "2017/1/3" fails here, while month 13 passes and is left to
  // ParseTimeStamp.
  static const QRegularExpression pattern(
      QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}$"));
  return pattern.match(text).hasMatch();
}
}  // namespace

QString JournalActionText(TJournalAction action) {
  for (const TActionText& entry : kActionTexts)
    if (entry.Action == action) return QString::fromUtf8(entry.Text);
  return QString();
}

QStringList JournalActionTexts() {
  QStringList texts;
  for (const TActionText& entry : kActionTexts) texts.append(QString::fromUtf8(entry.Text));
  return texts;
}

// The user is not owned and must outlive the journal; with null, Write records the guest.
TJournal::TJournal(const TCurrentUser* user) : user_(user) {}

QString TJournal::Path() { return ProgramFolder() + "data.dsj"; }
QString TJournal::ChecksumName() { return QStringLiteral("OJFCRC"); }
QString TJournal::NoDevice() { return QString::fromUtf8("—"); }
QString TJournal::Guest() { return QString::fromUtf8("Gość"); }

QString TJournal::DeviceText(const QString& name, int address) {
  return name + " (adres " + QString::number(address) + ")";
}

bool TJournal::AdoptGuard() {
  const QString path = Path();
  // exists() follows links, so a link whose target is gone looks missing; isSymLink keeps it from
  // being adopted. A stored checksum without a file means the journal was deleted, which must
  // still be reported.
  if (QFileInfo::exists(path) || QFileInfo(path).isSymLink() || ChecksumStored(ChecksumName()))
    return false;
  return StoreChecksum(ChecksumName(), path);
}

void TJournal::CheckBeforeView() {
  AdoptGuard();
  // Qualified because the member of the same name hides the free function.
  scopera::CheckBeforeView(ChecksumName(), Path());
}

bool TJournal::Write(TJournalAction action, const QString& device, const QString& details) {
  return WriteFor(user_ ? user_->CurrentUserName() : QString(), action, device, details);
}

bool TJournal::WriteFor(const QString& name, TJournalAction action, const QString& device,
                        const QString& details) {
  const QString line = Field(TimeStampText(Clock())) + '\t' +
                       Field(name.isEmpty() ? Guest() : name) + '\t' +
                       Field(device.isEmpty() ? NoDevice() : device) + '\t' +
                       Field(JournalActionText(action)) + '\t' + Field(details) + "\r\n";
  const QString path = Path();
  // Must come before the check, which treats a missing stored value as a difference.
  AdoptGuard();
  CheckBeforeWrite(ChecksumName(), path);
  // The append creates a missing file but not its folder.
  QDir().mkpath(ProgramFolder());
  QByteArray bytes = ToCp1250(line);
  if (!EndsWithLineBreak(path)) bytes.prepend("\r\n");
  // Who did what, and when: readable by the station's user alone, as the login log.
  TGuardedWrite write;
  write.OwnerOnly = true;
  if (!write.Append(path, bytes)) {
    error_ = QDir::toNativeSeparators(path) + ": " + write.Error;
    // Told on the first failure of a run; failing_ holds back repeats until a line is written.
    if (!failing_ && OnWriteFailed) OnWriteFailed(error_);
    failing_ = true;
    return false;
  }
  error_.clear();
  failing_ = false;
  StoreChecksumAfterWrite(ChecksumName(), path);
  return true;
}

QString JournalLineText(const TJournalRecord& record) {
  if (record.Damaged) return record.Text;
  return QStringList{record.TimeText, record.User, record.Device, record.Action, record.Details}
      .join('\t');
}

TJournalRecord ParseJournalLine(const QByteArray& line) {
  TJournalRecord record;
  QByteArray bytes = line;
  while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
  record.Text = FromCp1250(bytes);
  const QStringList fields = record.Text.split('\t');
  TDateTime time = 0;
  // A TAB added by hand gives six fields, so the line is damaged rather than read with shifted
  // fields.
  if (fields.size() != kFields || !IsTimeStamp(fields[0]) || !ParseTimeStamp(fields[0], &time)) {
    record.Damaged = true;
    return record;
  }
  record.Time = time;
  record.TimeText = fields[0];
  record.User = fields[1];
  record.Device = fields[2];
  record.Action = fields[3];
  record.Details = fields[4];
  return record;
}

namespace {
// Splits bytes into lines as they arrive; blank lines are no records.
class TLineSplitter {
 public:
  // State carries over between Add calls, so a line split across two blocks is joined.
  explicit TLineSplitter(std::vector<TJournalRecord>& records) : records_(records) {}

  void Add(const char* data, qint64 size) {
    for (qint64 i = 0; i < size; ++i) {
      // Counts dropped bytes and blank-line CRs as well, so Finish can tell whether a line is
      // still open.
      ++lineBytes_;
      if (data[i] == '\n') {
        EndLine();
        continue;
      }
      if (line_.size() < kMaxLineBytes) {
        line_.append(data[i]);
      } else {
        // A line of 70000 bytes keeps its first 65536.
        cut_ = true;
      }
    }
  }
  // The last line, with or without its break.
  void Finish() {
    if (lineBytes_ > 0) EndLine();
  }

 private:
  void EndLine() {
    ++number_;
    QByteArray text = line_;
    while (text.endsWith('\r')) text.chop(1);
    if (!text.isEmpty() || cut_) {
      TJournalRecord record = ParseJournalLine(text);
      // The kept part could still parse as five good fields with shortened details, so a cut line
      // is marked damaged whatever it parsed to.
      if (cut_) {
        record = TJournalRecord{};
        record.Damaged = true;
        record.Text = FromCp1250(text);
      }
      record.Line = number_;
      records_.push_back(std::move(record));
    }
    line_.clear();
    lineBytes_ = 0;
    cut_ = false;
  }

  std::vector<TJournalRecord>& records_;
  QByteArray line_;
  qint64 lineBytes_ = 0;
  bool cut_ = false;
  int64_t number_ = 0;
};
}  // namespace

std::vector<TJournalRecord> ParseJournal(const QByteArray& bytes) {
  std::vector<TJournalRecord> records;
  TLineSplitter lines(records);
  lines.Add(bytes.constData(), bytes.size());
  lines.Finish();
  return records;
}

std::vector<TJournalRecord> ReadJournal(QString* error) {
  std::vector<TJournalRecord> records;
  const QString path = TJournal::Path();
  // Runs before the existence test, so a deleted journal is reported too.
  TJournal::CheckBeforeView();
  if (!QFileInfo::exists(path)) return records;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QDir::toNativeSeparators(path) + ": " + file.errorString();
    return records;
  }
  TLineSplitter lines(records);
  QByteArray block;
  for (;;) {
    block = file.read(kReadBlock);
    // An empty block means either the end or a failed read; file.error() below tells them apart.
    if (block.isEmpty()) break;
    lines.Add(block.constData(), block.size());
  }
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = QDir::toNativeSeparators(path) + ": " + file.errorString();
    // A partial journal must not pass for a whole one.
    records.clear();
    return records;
  }
  lines.Finish();
  return records;
}

}  // namespace scopera
