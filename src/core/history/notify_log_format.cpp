/*
 * Reads the lines of the notification log as facts or as a row, splitting both from the raw bytes.
 * Facts fills in nothing but the time, while Row decodes each field found.
 */
#include "history/notify_log_format.h"

#include "platform/text_codec.h"

namespace scopera {

void TNotifyLogFormat::Facts(const char* data, int size, TRecordFacts* facts) const {
  TBytes fields[colCount];
  if (SplitFields(data, size, fields, colCount) > colTime)
    facts->Stamp = ReadTimeStampText(fields[colTime].Data, fields[colTime].Size);
}

QStringList TNotifyLogFormat::Columns() const {
  return {QStringLiteral("Czas"), QStringLiteral("Odbiorca"), QStringLiteral("Zdarzenie"),
          QStringLiteral("Wynik"), QStringLiteral("Odpowiedź")};
}

TRecordRow TNotifyLogFormat::Row(const QByteArray& record) const {
  TBytes fields[colCount];
  const int count = SplitFields(record.constData(), record.size(), fields, colCount);
  TRecordRow row;
  row.Cells = QStringList(colCount, QString());
  // Cells past the count stay empty, so a short line keeps its columns in place.
  for (int i = 0; i < count; ++i) row.Cells[i] = FromCp1250(fields[i].Copy());
  // A TAB in the last field is a sixth field: no line the station writes has one.
  const bool extra = count == colCount && fields[colAnswer].Copy().contains('\t');
  // The count is tested first, so the stamp is read only from a line with all its fields.
  row.Damaged = count < colCount || extra || !ReadTimeStampText(fields[0].Data, fields[0].Size);
  return row;
}

}  // namespace scopera
