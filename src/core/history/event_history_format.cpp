#include "history/event_history_format.h"

#include <cstring>

#include "platform/b64.h"

namespace scopera {

void TEventHistoryFormat::Facts(const char* data, int size, TRecordFacts* facts) const {
  const void* at = std::memchr(data, '@', size_t(size));
  if (!at) return;
  // The time stamp's 23 characters are 31 of B64.
  const int length = std::min<int>(int(static_cast<const char*>(at) - data), 40);
  const QByteArray stamp = BytesFromB64(QString::fromLatin1(data, length));
  facts->Stamp = ReadTimeStampText(stamp.constData(), stamp.size());
}

QStringList TEventHistoryFormat::Columns() const {
  return {QStringLiteral("Czas"), QStringLiteral("Zdarzenie")};
}

TRecordRow TEventHistoryFormat::Row(const QByteArray& record) const {
  const QByteArray line = WithoutLineEnd(record);
  TRecordRow row;
  const int at = line.indexOf('@');
  if (at < 0) {
    row.Damaged = true;
    row.Cells = QStringList{QString(), QStringLiteral("Uszkodzone dane!")};
    return row;
  }
  // Latin-1 keeps every byte of a damaged line, so the decoder skips it as outside the alphabet
  // instead of seeing a replacement character.
  row.Cells = QStringList{FromB64(QString::fromLatin1(line.left(at))),
                          FromB64(QString::fromLatin1(line.mid(at + 1)))};
  return row;
}

}  // namespace scopera
