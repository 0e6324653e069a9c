/*
 * Reads the TAB-separated lines of the journal as facts or as a row. Both split the line into
 * views of its bytes and use no more fields than were found, so a short line still gives what it
 * has. Device separates name and address for the facts alone; a row shows that field whole.
 */
#include "history/journal_format.h"

#include <cstring>

#include "platform/text_codec.h"

namespace scopera {

namespace {
// "Centrala nawiewna 1 (adres 1)": the address, and the name before it.
bool Device(const TBytes& field, int32_t* address, TBytes* name) {
  // The size leaves out the terminating zero, giving 8 bytes.
  static const char kOpen[] = " (adres ";
  const int open = int(sizeof kOpen - 1);
  if (field.Size < open + 2 || field.Data[field.Size - 1] != ')') return false;
  const char* found = nullptr;
  // Searches from the end, so a name may contain the same words: "A (adres 2) (adres 5)" is device
  // 5 named "A (adres 2)". The start leaves room for one digit and the bracket.
  for (const char* p = field.Data + field.Size - open - 2; p >= field.Data; --p) {
    if (std::memcmp(p, kOpen, size_t(open)) == 0) {
      found = p;
      break;
    }
  }
  if (!found) return false;
  int64_t n = 0;
  const char* digits = found + open;
  const char* end = field.Data + field.Size - 1;
  if (digits == end) return false;
  for (const char* p = digits; p < end; ++p) {
    // Testing the sum before it grows keeps any run of digits from overflowing 64 bits.
    if (*p < '0' || *p > '9' || n > 0x7FFFFFFF) return false;
    n = n * 10 + (*p - '0');
  }
  if (n > 0x7FFFFFFF) return false;
  *address = int32_t(n);
  *name = {field.Data, int(found - field.Data)};
  return true;
}
}  // namespace

void TJournalFormat::Facts(const char* data, int size, TRecordFacts* facts) const {
  TBytes fields[colCount];
  const int count = SplitFields(data, size, fields, colCount);
  if (count > colTime) facts->Stamp = ReadTimeStampText(fields[colTime].Data, fields[colTime].Size);
  if (count > colUser) facts->User = fields[colUser];
  // The result is ignored: a field without an address, such as "—", leaves both device facts
  // unset.
  if (count > colDevice) Device(fields[colDevice], &facts->Device, &facts->DeviceName);
}

QStringList TJournalFormat::Columns() const {
  return {QStringLiteral("Czas"), QStringLiteral("Użytkownik"), QStringLiteral("Urządzenie"),
          QStringLiteral("Czynność"), QStringLiteral("Szczegóły")};
}

TRecordRow TJournalFormat::Row(const QByteArray& record) const {
  TBytes fields[colCount];
  const int count = SplitFields(record.constData(), record.size(), fields, colCount);
  TRecordRow row;
  row.Cells = QStringList(colCount, QString());
  for (int i = 0; i < count; ++i) row.Cells[i] = FromCp1250(fields[i].Copy());
  // A TAB in the last field is a sixth field: no line the station writes has one.
  const bool extra = count == colCount && fields[colDetails].Copy().contains('\t');
  row.Damaged = count < colCount || extra || !ReadTimeStampText(fields[0].Data, fields[0].Size);
  return row;
}

}  // namespace scopera
