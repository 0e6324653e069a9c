/*
 * Cuts lines of text into fields, checks a record's facts against a filter and turns record bytes
 * into text by code page 1250. Nothing here keeps state between calls; the fields only point into
 * the caller's bytes.
 */
#include "history/record_format.h"

#include <cstring>

#include "platform/text_codec.h"

namespace scopera {

int SplitFields(const char* data, int size, TBytes* fields, int most) {
  while (size > 0 && (data[size - 1] == '\n' || data[size - 1] == '\r')) --size;
  int count = 0, start = 0;
  // The pass at i == size closes the last field, so an empty line still gives one empty field when
  // `most` is at least 1. With `most` 2, a TAB b TAB c gives "a" and "b TAB c".
  for (int i = 0; i <= size && count < most; ++i) {
    if (i == size || (data[i] == '\t' && count < most - 1)) {
      fields[count++] = {data + start, i - start};
      start = i + 1;
    }
  }
  return count;
}

QString TRecordFormat::DeviceText(int32_t device, const QByteArray& name) const {
  const QString address = QStringLiteral("adres %1").arg(device);
  return name.isEmpty() ? address : FromCp1250(name) + " (" + address + ")";
}

bool TRecordFilter::Passes(const TRecordFacts& facts) const {
  if (Device && facts.Device != *Device) return false;
  // A filter set to an empty user passes only records that name no user; the sizes are compared
  // first, so memcmp gets equal lengths.
  if (User && (facts.User.Size != User->size() ||
               (facts.User.Size > 0 &&
                std::memcmp(facts.User.Data, User->constData(), size_t(User->size())) != 0)))
    return false;
  // A record without a time cannot be placed in a period.
  if ((From || To) && !facts.Stamp) return false;
  if (From && facts.Stamp < From) return false;
  if (To && facts.Stamp > To) return false;
  if (OnlyAlarms && facts.Unanswered) return false;
  return true;
}

bool TRecordFilter::operator==(const TRecordFilter& other) const {
  return Device == other.Device && User == other.User && From == other.From && To == other.To &&
         OnlyAlarms == other.OnlyAlarms;
}

QString RecordText(const QByteArray& record) {
  return FromCp1250(record);
}

QByteArray WithoutLineEnd(QByteArray record) {
  // The '\n' has to go first, or the '\r' of a "\r\n" would not be at the end.
  if (record.endsWith('\n')) record.chop(1);
  if (record.endsWith('\r')) record.chop(1);
  return record;
}

}  // namespace scopera
