/*
 * Takes the text blocks of the alarm log apart and gives them as facts or as table rows. Split
 * finds the first line and the labelled values as views into the caller's bytes; Number, Is and
 * Text then interpret those views. Facts and Row each split the block anew, so neither relies on
 * the other having run. Labels are matched as raw code page 1250 bytes, and decoding happens only
 * for what is displayed. A second, simpler format shows any text line by line.
 */
#include "history/alarm_log_format.h"

#include <cstring>

#include "devices/name_tables.h"
#include "platform/text_codec.h"

namespace scopera {

namespace {
// The labels of the alarm and reset blocks, in code page 1250.
const char kUser[] = "U\xBFytkownik";
const char kDevice[] = "Regulator";
const char kAddress[] = "Adres";
// The literal is cut in two because a hex escape takes in every hex digit after it, and the "c"
// that follows is one.
const char kConnected[] =
    "Pod\xB3\xB9"
    "czony";
const char kCode[] = "Kod alarmu";
const char kResetWord[] = "Zresetuj kod alarmu";
const char kResetCode[] = "Kod resetu";
// The leading space belongs to the title, so that cutting the title off leaves the time stamp
// alone.
const char kResetTitle[] =
    " R\xEA"
    "czne wywo\xB3"
    "anie procedury resetu";

// One block taken apart: its first line and the values of its labelled lines.
struct TBlock {
  // Views, not copies: a block must not outlive the bytes given to Split.
  TBytes First;
  TBytes User, Device, Address, Connected, Code, ResetWord, ResetCode;
  bool Reset = false;
};

// Sizes are compared first, so a label that merely begins like another does not match and memcmp
// stays within the data.
bool Is(const char* label, const char* data, int size) {
  return int(std::strlen(label)) == size && std::memcmp(label, data, size_t(size)) == 0;
}

TBytes Trimmed(const char* data, int size) {
  while (size > 0 && (data[size - 1] == '\r' || data[size - 1] == '\n')) --size;
  while (size > 0 && (*data == '\t' || *data == ' ')) {
    ++data;
    --size;
  }
  while (size > 0 && (data[size - 1] == '\t' || data[size - 1] == ' ')) --size;
  return {data, size};
}

// Only the first line and TAB lines with a colon are used; other lines and unknown labels are
// passed over. When a label occurs twice, the later value wins.
TBlock Split(const char* data, int size) {
  TBlock block;
  int at = 0;
  bool first = true;
  while (at < size) {
    const void* lf = std::memchr(data + at, '\n', size_t(size - at));
    // The end lies past the LF, so each round advances by at least one byte; a last line without
    // LF runs to the end of the block.
    const int end = lf ? int(static_cast<const char*>(lf) - data) + 1 : size;
    const char* line = data + at;
    int length = end - at;
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
    if (first) {
      block.First = {line, length};
      const int title = int(std::strlen(kResetTitle));
      // The title is looked for at the end of the line, after the time. The length test comes
      // first, as the pointer would otherwise fall before the line.
      if (length >= title && std::memcmp(line + length - title, kResetTitle, size_t(title)) == 0) {
        block.Reset = true;
        block.First.Size = length - title;
      }
      first = false;
    } else if (length > 0 && line[0] == '\t') {
      // The first colon ends the label, so a value may hold colons itself. In "\tAdres: 12" the
      // colon is at 6, the label has 5 bytes and the value is trimmed to "12".
      const void* colon = std::memchr(line + 1, ':', size_t(length - 1));
      if (colon) {
        const int labelEnd = int(static_cast<const char*>(colon) - line);
        const char* label = line + 1;
        const int labelSize = labelEnd - 1;
        const TBytes value = Trimmed(line + labelEnd + 1, length - labelEnd - 1);
        if (Is(kUser, label, labelSize))
          block.User = value;
        else if (Is(kDevice, label, labelSize))
          block.Device = value;
        else if (Is(kAddress, label, labelSize))
          block.Address = value;
        else if (Is(kConnected, label, labelSize))
          block.Connected = value;
        else if (Is(kCode, label, labelSize))
          block.Code = value;
        else if (Is(kResetWord, label, labelSize))
          block.ResetWord = value;
        else if (Is(kResetCode, label, labelSize))
          block.ResetCode = value;
      }
    }
    at = end;
  }
  return block;
}

// A decimal number of the log; false for anything else.
bool Number(const TBytes& text, uint32_t* value) {
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum; 4294967296 has ten as
  // well and is refused by the range test below. On failure the caller's value is left as it was.
  if (text.Size == 0 || text.Size > 10) return false;
  uint64_t n = 0;
  for (int i = 0; i < text.Size; ++i) {
    if (text.Data[i] < '0' || text.Data[i] > '9') return false;
    n = n * 10 + uint64_t(text.Data[i] - '0');
  }
  if (n > 0xFFFFFFFFu) return false;
  *value = uint32_t(n);
  return true;
}

QString Text(const TBytes& bytes) {
  return FromCp1250(bytes.Copy());
}

// A damaged block as the bytes it holds: its lines one after another, control bytes shown as
// dots, cut to a length a row can show.
QString Raw(const QByteArray& record) {
  // Cutting before decoding splits no character, since the code page has one byte for each.
  QString text = FromCp1250(record.left(400));
  for (QChar& c : text) {
    if (c == '\t' || c == '\r' || c == '\n')
      c = ' ';
    else if (c.unicode() < 0x20)
      c = QChar(0x00B7);
  }
  return text.simplified() + (record.size() > 400 ? QStringLiteral(" …") : QString());
}
}  // namespace

// A set bit without a name is listed by number, as "bit 7", so no alarm is dropped. Code 0 gives
// an empty string, which Row replaces with words of its own.
QString AlarmNames(uint32_t code) {
  QStringList names;
  for (int bit = 0; bit < 32; ++bit) {
    if (!(code & (uint32_t(1) << bit))) continue;
    const QString name = AlarmName(bit);
    names << (name.isEmpty() ? QStringLiteral("bit %1").arg(bit) : name);
  }
  return names.join(QStringLiteral(", "));
}

TAlarmLogFormat::TAlarmLogFormat(const QLocale& locale) : stamps_(locale) {}

void TAlarmLogFormat::Facts(const char* data, int size, TRecordFacts* facts) const {
  const TBlock block = Split(data, size);
  facts->Stamp = stamps_.Read(block.First.Data, block.First.Size);
  uint32_t address = 0;
  // An address that is not a number, or does not fit a signed 32-bit integer, leaves the device
  // fact untouched.
  if (Number(block.Address, &address) && address <= 0x7FFFFFFF) facts->Device = int32_t(address);
  facts->DeviceName = block.Device;
  facts->User = block.User;
  if (block.Reset) return;  // a reset stands alone
  uint32_t code = 0;
  const bool hasCode = Number(block.Code, &code);
  const bool answering = Is("Tak", block.Connected.Data, block.Connected.Size);
  const bool silent = Is("Nie", block.Connected.Data, block.Connected.Size);
  // Folding needs a readable code, a definite "Tak" or "Nie" and a valid time; a block lacking one
  // of them stays a record of its own.
  facts->Foldable = hasCode && (answering || silent) && facts->Stamp != 0;
  facts->Unanswered = silent;
  facts->State = (uint64_t(code) << 1) | (answering ? 1 : 0);
}

QStringList TAlarmLogFormat::Columns() const {
  return {QStringLiteral("Czas"),       QStringLiteral("Urządzenie"), QStringLiteral("Użytkownik"),
          QStringLiteral("Podłączony"), QStringLiteral("Kod alarmu"), QStringLiteral("Alarmy")};
}

TRecordRow TAlarmLogFormat::Row(const QByteArray& record) const {
  const TBlock block = Split(record.constData(), record.size());
  TRecordRow row;
  // All cells exist from the start, because the code below assigns them by column and returns
  // early for damaged blocks and resets.
  row.Cells = QStringList(colCount, QString());
  uint32_t address = 0;
  // A block is whole when it names its device; a time in another form is still shown as written.
  if (!Number(block.Address, &address) || block.First.Size == 0 || block.First.Data[0] == '\t') {
    row.Damaged = true;
    row.Cells[colAlarms] = QStringLiteral("Uszkodzony wpis: ") + Raw(record);
    return row;
  }
  row.Cells[colTime] = Text(block.First).trimmed();
  row.Cells[colDevice] = DeviceText(int32_t(address), block.Device.Copy());
  row.Cells[colUser] = Text(block.User);
  uint32_t code = 0;
  if (block.Reset) {
    uint32_t word = 0, reset = 0;
    if (Number(block.ResetWord, &word)) row.Cells[colCode] = QString::number(word);
    row.Cells[colAlarms] = Number(block.ResetCode, &reset)
                               ? QStringLiteral("Ręczny reset alarmów (kod resetu %1)").arg(reset)
                               : QStringLiteral("Ręczny reset alarmów");
    row.Icon = kIconReset;
    return row;
  }
  row.Cells[colConnected] = Text(block.Connected);
  // A code that is no number is shown as written; the variable then stays 0, so the row gets no
  // alarm picture.
  if (Number(block.Code, &code))
    row.Cells[colCode] = QString::number(code);
  else
    row.Cells[colCode] = Text(block.Code);
  const QString names = AlarmNames(code);
  // A silent controller may still have a code, so its alarm names follow the "nie odpowiada".
  if (Is("Nie", block.Connected.Data, block.Connected.Size))
    row.Cells[colAlarms] = names.isEmpty() ? QStringLiteral("nie odpowiada")
                                           : QStringLiteral("nie odpowiada; ") + names;
  else
    row.Cells[colAlarms] = names.isEmpty() ? QStringLiteral("brak alarmów") : names;
  if (code != 0) row.Icon = kIconAlarm;
  return row;
}

QStringList TTextLineFormat::Columns() const {
  return {QString()};
}

// The line end is removed for display only; the record itself keeps it.
TRecordRow TTextLineFormat::Row(const QByteArray& record) const {
  TRecordRow row;
  row.Cells = QStringList{FromCp1250(WithoutLineEnd(record))};
  return row;
}

}  // namespace scopera
