#include "sample_export.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "devices/device.h"
#include "devices/device_host.h"
#include "devices/sample_record.h"
#include "platform/date_time.h"
#include "platform/text_codec.h"

namespace scopera {

// ---------------------------------------------------------------------------------------------
// Time of day

namespace {

// How QTime::toString counts a run of one letter: "hhh" is "hh" followed by "h".
int RunLength(const QString& pattern, int i) {
  int n = 1;
  while (i + n < pattern.size() && pattern[i + n] == pattern[i]) ++n;
  return n;
}

// A quoted literal starting at pattern[i]; "''" stands for one quote, inside quotes or not.
QString ReadQuoted(const QString& pattern, int* i) {
  ++*i;
  if (*i == pattern.size()) return {};
  if (pattern[*i] == '\'') {
    ++*i;
    return "'";
  }
  QString text;
  while (*i < pattern.size()) {
    if (pattern[*i] == '\'') {
      if (*i + 1 < pattern.size() && pattern[*i + 1] == '\'') {
        text += '\'';
        *i += 2;
        continue;
      }
      break;
    }
    text += pattern[(*i)++];
  }
  if (*i < pattern.size()) ++*i;  // the closing quote
  return text;
}

// An 'a' or 'A' anywhere outside quotes turns "h" into the 12-hour clock.
bool HasAmPm(const QString& pattern) {
  for (int i = 0; i < pattern.size();) {
    if (pattern[i] == '\'') {
      ReadQuoted(pattern, &i);
      continue;
    }
    if (pattern[i] == 'a' || pattern[i] == 'A') return true;
    ++i;
  }
  return false;
}

char* AppendNumber(char* out, int value, int width) {
  if (value >= 10 || width == 2) *out++ = char('0' + value / 10);
  *out++ = char('0' + value % 10);
  return out;
}

}  // namespace

TTimeFormatter::TTimeFormatter(const QString& pattern) : pattern_(pattern) {
  const bool twelveHour = HasAmPm(pattern);
  QString literal;
  auto endLiteral = [&] {
    if (literal.isEmpty()) return;
    parts_.push_back({opLiteral, 0, ToCp1250(literal), {}});
    literal.clear();
  };
  for (int i = 0; i < pattern.size();) {
    const QChar c = pattern[i];
    if (c == '\'') {
      literal += ReadQuoted(pattern, &i);
      continue;
    }
    int run = RunLength(pattern, i);
    switch (c.unicode()) {
      case 'h':
      case 'H':
      case 'm':
      case 's': {
        run = std::min(run, 2);
        endLiteral();
        TOp op = opHour24;
        if (c == 'm')
          op = opMinute;
        else if (c == 's')
          op = opSecond;
        else if (c == 'h' && twelveHour)
          op = opHour12;
        parts_.push_back({op, run, {}, {}});
        break;
      }
      case 'a':
      case 'A': {
        // "AP" and "ap" fix the case; "Ap" and "aP" keep the text as the locale has it.
        QString am = QLocale::c().amText();
        QString pm = QLocale::c().pmText();
        run = 1;
        if (i + 1 < pattern.size() && (pattern[i + 1] == 'p' || pattern[i + 1] == 'P')) run = 2;
        if (c == 'A' && (run == 1 || pattern[i + 1] == 'P')) {
          am = am.toUpper();
          pm = pm.toUpper();
        } else if (c == 'a' && (run == 1 || pattern[i + 1] == 'p')) {
          am = am.toLower();
          pm = pm.toLower();
        }
        endLiteral();
        parts_.push_back({opAmPm, 0, ToCp1250(am), ToCp1250(pm)});
        break;
      }
      case 'z':
      case 't':
        compiled_ = false;
        break;
      default:
        literal += QString(run, c);
        break;
    }
    i += run;
  }
  endLiteral();
}

void TTimeFormatter::Append(QByteArray& out, int msecsOfDay) const {
  if (!compiled_) {
    out += ToCp1250(QTime::fromMSecsSinceStartOfDay(msecsOfDay).toString(pattern_));
    return;
  }
  const int hour = msecsOfDay / 3600000;
  const int minute = msecsOfDay / 60000 % 60;
  const int second = msecsOfDay / 1000 % 60;
  for (const TPart& part : parts_) {
    char digits[2];
    switch (part.Op) {
      case opLiteral:
        out += part.Text;
        continue;
      case opAmPm:
        out += hour < 12 ? part.Text : part.PmText;
        continue;
      case opHour24:
        out.append(digits, AppendNumber(digits, hour, part.Width) - digits);
        continue;
      case opHour12: {
        const int shown = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
        out.append(digits, AppendNumber(digits, shown, part.Width) - digits);
        continue;
      }
      case opMinute:
        out.append(digits, AppendNumber(digits, minute, part.Width) - digits);
        continue;
      case opSecond:
        out.append(digits, AppendNumber(digits, second, part.Width) - digits);
        continue;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Values

char* AppendTenths(char* out, int tenths, QByteArrayView separator) {
  unsigned magnitude = unsigned(tenths);
  if (tenths < 0) {
    *out++ = '-';
    magnitude = 0u - magnitude;
  }
  char whole[10];
  int n = 0;
  unsigned rest = magnitude / 10;
  do {
    whole[n++] = char('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  while (n > 0) *out++ = whole[--n];
  std::memcpy(out, separator.data(), size_t(separator.size()));
  out += separator.size();
  *out++ = char('0' + magnitude % 10);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Export

namespace {

constexpr qint64 kRecordSize = sizeof(TSampleRecord);
// Reads of about 600 KB and writes of 64 KB: a sample file of ten million records must not cost
// a system call per record. Writing in blocks instead of flushing every line gives the same file.
constexpr int kReadRecords = 4096;
constexpr int kWriteBlock = 64 * 1024;

// A resistive input beyond its range is exported as a word, as the station shows it.
constexpr int kHighFrom = 706;
constexpr int kLowBelow = -255;

// The years 1 ... 9999 in TDateTime days; only a damaged record holds a stamp outside them.
constexpr double kFirstDay = -693593.0;
constexpr double kDayAfterLast = 2958466.0;
const qint64 kDay0Julian = QDate(1899, 12, 30).toJulianDay();

// The day and the time of day of a stamp, rounded to the millisecond as FromTDateTime rounds
// them, so 23:59:59.9996 is midnight of the next day.
bool SplitStamp(TDateTime stamp, qint64* day, int* msecs) {
  if (!(stamp >= kFirstDay && stamp < kDayAfterLast)) return false;  // NaN too
  const double days = std::floor(stamp);
  qint64 ms = std::llround((stamp - days) * kMsPerDay);
  *day = qint64(days);
  if (ms >= qint64(kMsPerDay)) {
    ++*day;
    ms -= qint64(kMsPerDay);
  }
  *msecs = int(ms);
  return true;
}

bool WriteAll(QFile& file, QByteArray& buffer) {
  const bool ok = file.write(buffer) == buffer.size();
  buffer.resize(0);  // keeps the capacity
  return ok;
}

}  // namespace

// Samples come seconds apart, so the date text changes rarely: it is made once per day.
class TSampleLineFormat::TDayText {
 public:
  explicit TDayText(QLocale locale) : locale_(std::move(locale)) {}
  const QByteArray& For(qint64 day) {
    if (!valid_ || day != day_) {
      const QDate date = QDate::fromJulianDay(kDay0Julian + day);
      text_ = ToCp1250(locale_.toString(date, QLocale::ShortFormat));
      day_ = day;
      valid_ = true;
    }
    return text_;
  }

 private:
  QLocale locale_;
  bool valid_ = false;
  qint64 day_ = 0;
  QByteArray text_;
};

TSampleLineFormat::TSampleLineFormat(const TKVRDevice& device) {
  auto count = [](int n) { return std::clamp(n, 0, kMaxAnalogRegs); };
  const struct {
    TKind Kind;
    QChar Letter;
  } kinds[] = {
      {{kSlotB, count(device.InB), &TSampleRecord::B}, 'B'},
      {{kSlotX, count(device.InX), &TSampleRecord::X}, 'X'},
      {{kSlotP, count(device.OutP), &TSampleRecord::P}, 'P'},
      {{kSlotY, count(device.OutY), &TSampleRecord::Y}, 'Y'},
  };
  QString header = "Czas\t";
  for (const auto& [kind, letter] : kinds) {
    kinds_.push_back(kind);
    for (int i = 0; i < kind.Count; ++i) {
      // Counts without a loaded catalogue still get a column, named by the register's key.
      const TRegInfo* reg = device.RegInfo(kind.Slot + i);
      const QString caption = reg ? reg->ShortCaption() : letter + QString::number(i + 1);
      header += caption + " [" + (reg ? reg->Unit : QString()) + "]\t";
    }
  }
  header_ = ToCp1250(header + "\r\n");

  const QLocale locale;
  separator_ = ToCp1250(locale.decimalPoint());
  dayText_ = std::make_unique<TDayText>(locale);
  timeText_ = std::make_unique<TTimeFormatter>(LongTimeFormat(locale));
  cells_.resize(size_t(4 * kMaxAnalogRegs) * size_t(8 + separator_.size()) + 3);
}

TSampleLineFormat::~TSampleLineFormat() = default;

void TSampleLineFormat::AppendLine(QByteArray& out, const TSampleRecord& record) {
  qint64 day = 0;
  int msecs = 0;
  if (SplitStamp(record.SampleTime, &day, &msecs)) {
    out += dayText_->For(day);
    // Midnight exactly is written as the date alone.
    if (msecs != 0) {
      out += ' ';
      timeText_->Append(out, msecs);
    }
  }
  char* cell = cells_.data();
  for (const TKind& kind : kinds_) {
    const int16_t* values = record.*kind.Values;
    for (int i = 0; i < kind.Count; ++i) {
      *cell++ = '\t';
      const int value = values[i];
      if (kind.Slot == kSlotB && value >= kHighFrom) {
        std::memcpy(cell, "WYSOKI", 6);
        cell += 6;
      } else if (kind.Slot == kSlotB && value < kLowBelow) {
        std::memcpy(cell, "NISKI", 5);
        cell += 5;
      } else {
        cell = AppendTenths(cell, value, separator_);
      }
    }
  }
  std::memcpy(cell, "\t\r\n", 3);
  out.append(cells_.data(), cell + 3 - cells_.data());
}

bool ExportCsv(TKVRDevice& device, QString* error) {
  const auto fail = [error](const QFile& file) {
    if (error) *error = QDir::toNativeSeparators(file.fileName()) + ": " + file.errorString();
    return false;
  };
  if (!device.Host) return false;
  // Rewritten meanwhile, the file would give the old records or none; the last export stays.
  if (device.FileState == fsChecking) {
    if (error)
      *error = QString::fromUtf8("plik próbek jest właśnie sprawdzany, proszę spróbować za chwilę");
    return false;
  }
  const QString base =
      device.Host->SampleFolder + "device_" + QString::number(device.Address);

  QFile output(base + ".csv");
  if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
    return fail(output);
  QFile input(base + ".irm");
  if (!input.exists()) return false;  // the export stays empty
  if (!input.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return fail(input);
  // A write cut short by a power loss leaves a torn record at the end; it is not a sample.
  const qint64 records = input.size() / kRecordSize;

  TSampleLineFormat format(device);
  QByteArray out;
  out.reserve(kWriteBlock + 4096);
  out += format.Header();
  std::vector<TSampleRecord> block(kReadRecords);

  for (qint64 done = 0; done < records;) {
    const qint64 want = std::min<qint64>(kReadRecords, records - done);
    const qint64 got = input.read(reinterpret_cast<char*>(block.data()), want * kRecordSize);
    if (got < want * kRecordSize) return fail(input);
    done += want;
    for (qint64 r = 0; r < want; ++r) {
      format.AppendLine(out, block[size_t(r)]);
      if (out.size() >= kWriteBlock && !WriteAll(output, out)) return fail(output);
    }
  }
  if (!out.isEmpty() && !WriteAll(output, out)) return fail(output);
  output.close();
  return output.error() == QFileDevice::NoError || fail(output);
}

}  // namespace scopera
