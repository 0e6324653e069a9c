#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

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

// A value in tenths as "%1.1f" writes it, the separator given as bytes: -5 gives "-0,5", 0 gives
// "0,0". A 16-bit value takes at most 6 bytes plus the separator. Returns the end.
char* AppendTenths(char* out, int tenths, QByteArrayView separator);

}  // namespace scopera
