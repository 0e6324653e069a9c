#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QString>
#include <memory>
#include <vector>

#include "devices/sample_record.h"

namespace scopera {

class TKVRDevice;

// Writes every record of the device's sample file (SampleFolder/device_<address>.irm), in
// physical order, to SampleFolder/device_<address>.csv for a spreadsheet: code page 1250, a TAB
// after every cell, CR LF after every line. True when the sample file existed and the whole text
// was written. False when there is no sample file (the export is then left empty, `error` stays
// empty), and when the export cannot be created or written or the samples cannot be read: then
// `error` names the file and the reason.
bool ExportCsv(TKVRDevice& device, QString* error = nullptr);

// A time of day in one pattern, exactly as QTime::toString(pattern) writes it (digits and the
// AM/PM text of the C locale), with the pattern parsed once rather than for every line. It knows
// H HH h hh m mm s ss AP ap A a and quoted literals; a pattern with anything else it does not
// parse (milliseconds, a time zone) is handed to QTime::toString for every call.
class TTimeFormatter {
 public:
  explicit TTimeFormatter(const QString& pattern);
  // Appends the text for msecsOfDay (0 ... 86399999) in code page 1250.
  void Append(QByteArray& out, int msecsOfDay) const;

 private:
  enum TOp { opLiteral, opHour24, opHour12, opMinute, opSecond, opAmPm };
  struct TPart {
    TOp Op;
    int Width;          // 1 as it comes, 2 with a leading zero
    QByteArray Text;    // the literal, or the AM text
    QByteArray PmText;  // for opAmPm
  };

  QString pattern_;
  bool compiled_ = true;
  std::vector<TPart> parts_;
};

// The text of a sample export for one device as it is now: the header line, and one line per
// record. It keeps its own copies of the captions and the locale's texts, so it may write on
// another thread while the device goes on; one object serves one thread at a time.
class TSampleLineFormat {
 public:
  explicit TSampleLineFormat(const TKVRDevice& device);
  TSampleLineFormat(const TSampleLineFormat&) = delete;
  TSampleLineFormat& operator=(const TSampleLineFormat&) = delete;
  ~TSampleLineFormat();

  // "Czas\t", then "<caption> [<unit>]\t" for B, X, P and Y, then CR LF; code page 1250.
  const QByteArray& Header() const { return header_; }
  // The record's line, CR LF included.
  void AppendLine(QByteArray& out, const TSampleRecord& record);

 private:
  struct TKind {
    int Slot;
    int Count;
    int16_t (TSampleRecord::*Values)[12];
  };
  class TDayText;

  QByteArray header_;
  std::vector<TKind> kinds_;
  QByteArray separator_;
  std::unique_ptr<TDayText> dayText_;
  std::unique_ptr<TTimeFormatter> timeText_;
  std::vector<char> cells_;
};

// A value in tenths as "%1.1f" writes it, the separator given as bytes: -5 gives "-0,5", 0 gives
// "0,0". A 16-bit value takes at most 6 bytes plus the separator. Returns the end.
char* AppendTenths(char* out, int tenths, QByteArrayView separator);

}  // namespace scopera
