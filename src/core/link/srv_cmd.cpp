/*
 * Turns gateway commands into packets and back, and converts their data bytes to and from what an
 * operator reads: dotted numbers, hex, text, yes/no words, user slots and dates. A value to be
 * written goes from text through SettingFromText into a command's data, and Encode then puts the
 * header in front. An answer goes through Decode, after which SettingText, or GatewayUserFromSlot
 * and ParseGatewayDate, make sense of it. The writers of the data hold it to kMaxData, which
 * Encode relies on for its two length bytes.
 */
#include "srv_cmd.h"

#include <QStringList>

#include "link/kvr_command.h"
#include "platform/text_codec.h"

namespace scopera {

namespace {
// Monday comes first because GatewayDateText indexes this with Qt's dayOfWeek() - 1, where Monday
// is 1. The names stay English whatever the system locale is.
const char* const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

// Kind picks the conversion in SettingText and SettingFromText, and Length is the exact byte count
// SettingFromText demands, so the two must agree within a row.
const std::array<TGatewaySetting, 6> kGatewaySettings = {{
    {"Address IP", 0x08, 4, TSettingKind::Dotted, "!990.990.990.990;1; "},
    {"Subnet mask", 0x18, 4, TSettingKind::Dotted, "!990.990.990.990;1; "},
    {"Gateway", 0x10, 4, TSettingKind::Dotted, "!990.990.990.990;1; "},
    {"Address MAC", 0x00, 6, TSettingKind::Hex, "AA AA AA AA AA AA;0; "},
    {"Authorization required", 0x2A, 1, TSettingKind::Number, "990;0; "},
    {"Lock HTTP", 0x2B, 1, TSettingKind::YesNo, ""},
}};

// Four data bytes with code 26 and parameter 0x18 give 24 04 00 1A 18 00 00 00 in hex, followed by
// the data.
QByteArray TSrvCmd::Encode() const {
  QByteArray text(kHeaderSize, '\0');
  text[0] = '$';
  text[1] = char(data_.size() & 0xFF);
  text[2] = char(data_.size() >> 8);
  text[3] = char(Code);
  for (int i = 0; i < 4; ++i) text[4 + i] = char(Param >> (8 * i));
  return text + data_;
}

// The checks come before the first assignment, so a refused text leaves Code, Param and the data
// as they were.
bool TSrvCmd::Decode(const QByteArray& text) {
  if (text.size() < kHeaderSize || text[0] != '$') return false;
  // Without uchar a byte of 0x80 or more could be sign-extended and spoil the sum. Bytes 7C 03
  // give 0x037C = 892.
  const int n = uchar(text[1]) | uchar(text[2]) << 8;
  if (text.size() - kHeaderSize < n) return false;
  Code = uchar(text[3]);
  Param = 0;
  for (int i = 0; i < 4; ++i) Param |= uint32_t(uchar(text[4 + i])) << (8 * i);
  data_ = text.mid(kHeaderSize, kMaxData);
  return true;
}

// Bytes added by growing are zero, not whatever the allocation held.
void TSrvCmd::SetSize(int n) {
  const int size = qBound(0, n, kMaxData);
  if (size > data_.size())
    data_.append(QByteArray(size - data_.size(), '\0'));
  else
    data_.truncate(size);
}

uint8_t TSrvCmd::GetByte(int i) const { return i >= 0 && i < data_.size() ? uchar(data_[i]) : 0; }

// Writing past the end grows the data, with zeros in the gap; an index outside 0-891 is ignored.
// SetByte(Size(), value) therefore appends one byte, which is how the parsers below build their
// result.
void TSrvCmd::SetByte(int i, uint8_t value) {
  if (i < 0 || i >= kMaxData) return;
  if (i >= data_.size()) SetSize(i + 1);
  data_[i] = char(value);
}

QString TSrvCmd::AsDotted() const {
  QStringList parts;
  for (char c : data_) parts.append(QString::number(uchar(c)));
  return parts.join('.');
}

QString TSrvCmd::AsHex() const { return QString::fromLatin1(data_.toHex().toUpper()); }

// The gateway keeps its texts in the station's code page.
QString TSrvCmd::AsText() const { return FromCp1250(data_); }

bool TSrvCmd::FromDotted(const QString& text) {
  data_.clear();
  uint8_t value = 0;
  for (QChar c : text) {
    if (c == ' ') continue;
    if (c.isDigit() && c.unicode() < 128) {
      value = uint8_t(value * 10 + (c.unicode() - '0'));
    } else if (c == '.' || c == ',') {
      SetByte(Size(), value);
      value = 0;
    } else {
      return false;
    }
  }
  // The last part has no separator behind it, so it is stored after the loop.
  SetByte(Size(), value);
  return true;
}

bool TSrvCmd::FromHex(const QString& text) {
  data_.clear();
  // The odd-length rule counts separators too, as the dialog always did.
  const QString padded = text.size() % 2 ? "0" + text : text;
  // The first digit of a pair waits here; -1 means that none is waiting. It must be an int, since
  // 0 is a valid digit.
  int high = -1;
  for (QChar c : padded) {
    if (c == '\t' || c == ' ' || c == '$') continue;
    const int digit = c.unicode() < 128 ? HexDigit(char(c.unicode())) : -1;
    if (digit < 0) return false;
    if (high < 0) {
      high = digit;
    } else {
      SetByte(Size(), uint8_t(high << 4 | digit));
      high = -1;
    }
  }
  return true;
}

void TSrvCmd::FromText(const QString& text) { data_ = ToCp1250(text).left(kMaxData); }

QString SettingText(const TGatewaySetting& setting, const TSrvCmd& answer) {
  switch (setting.Kind) {
    case TSettingKind::Dotted: return answer.AsDotted();
    case TSettingKind::Hex: return answer.AsHex();
    case TSettingKind::Number: return QString::number(answer.GetByte(0));
    case TSettingKind::YesNo: return answer.GetByte(0) == kYes ? "Tak" : "Nie";
  }
  return QString();
}

// The command's data is overwritten even when the result is false, so it may be used only after
// true. The final length check turns down "10.0.0", which parses well but gives three bytes
// instead of four.
bool SettingFromText(const TGatewaySetting& setting, const QString& text, TSrvCmd* command) {
  bool ok = true;
  switch (setting.Kind) {
    case TSettingKind::Dotted: ok = command->FromDotted(text); break;
    case TSettingKind::Hex: ok = command->FromHex(text); break;
    case TSettingKind::Number: {
      const int value = text.trimmed().toInt(&ok);
      // The range is tested on the int, before the cast: 300 would otherwise pass as 44.
      ok = ok && value >= 0 && value <= 255;
      command->SetSize(0);
      command->SetByte(0, uint8_t(value));
      break;
    }
    case TSettingKind::YesNo:
      // Only the two words of the pick list: anything else (an empty cell of a read that
      // failed) is no choice of the operator's, and "Lock HTTP" must not fall to 0 on it.
      ok = text == "Tak" || text == "Nie";
      command->SetSize(0);
      command->SetByte(0, text == "Tak" ? kYes : 0);
      break;
  }
  return ok && command->Size() == setting.Length;
}

QString TGatewayUser::LevelText() const {
  return Level == 0 ? QString("Administrator") : QString("Poziom = %1").arg(Level);
}

TGatewayUser GatewayUserFromSlot(const QByteArray& slot) {
  TGatewayUser user;
  if (slot.isEmpty()) return user;
  const uint8_t flags = uchar(slot[0]);
  // Bit 0x10 must be set and bit 0x80 clear. Flags 0x1B give a valid user of level 3 who can
  // write; 0x9B gives an invalid one with the same level.
  user.Valid = (flags & 0x90) == 0x10;
  user.Level = flags & 0x07;
  user.CanWrite = flags & 0x08;
  QByteArray login = slot.mid(1);
  // The login ends at its first 0 byte, or at the end of the slot when there is none.
  const int end = login.indexOf('\0');
  if (end >= 0) login.truncate(end);
  user.Login = FromCp1250(login);
  return user;
}

QString GatewayDateText(const QDateTime& value) {
  if (!value.isValid()) return QString();  // no weekday or month name to index
  const QDate d = value.date();
  const QTime t = value.time();
  return QString::asprintf("%s, %.2d %s %.4d %.2d:%.2d:%.2d", kWeekdays[d.dayOfWeek() - 1],
                           d.day(), kMonths[d.month() - 1], d.year(), t.hour(), t.minute(),
                           t.second());
}

// Reads left to right with one shared position, so the order of the steps is the order of the
// fields. "Mon, 01 Jan 2007 08:05:09" passes over "Mon", then takes 1, January, 2007, 8, 5 and 9.
QDateTime ParseGatewayDate(const QString& text) {
  int at = 0;
  const int n = text.size();
  auto skipToAlnum = [&] {
    while (at < n && !text[at].isLetterOrNumber()) ++at;
  };
  // Skips whatever stands before the next digit, and gives 0 when the text has run out, so a
  // missing time part counts as 0.
  auto number = [&]() -> int {
    skipToAlnum();
    while (at < n && !text[at].isDigit()) ++at;
    int value = 0;
    // The text comes from the gateway: a run of digits of any length must not overflow.
    for (; at < n && text[at].isDigit(); ++at)
      if (value < 100000) value = value * 10 + text[at].digitValue();
    return value;
  };
  // The weekday: only its first letter is looked at.
  skipToAlnum();
  if (at < n && text[at].isLetter()) {
    while (at < n && text[at].isLetter()) ++at;
  }
  const int day = number();
  skipToAlnum();
  int month = 0;
  if (at < n && text[at].isLetter()) {
    // Three letters decide, in either case, so "January" and "JAN" both give 1; the remaining
    // letters are skipped before the year is read.
    const QString name = text.mid(at, 3);
    for (int m = 0; m < 12; ++m)
      if (name.compare(kMonths[m], Qt::CaseInsensitive) == 0) month = m + 1;
    while (at < n && text[at].isLetter()) ++at;
  }
  if (month == 0) return QDateTime();
  const int year = number();
  const int hours = number();
  const int minutes = number();
  const int seconds = number();
  return QDateTime(QDate(year, month, day), QTime(hours, minutes, seconds));
}

}  // namespace scopera
