#include "text_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace scopera {

// Qt reaches windows-1250 through ICU; both converters are stateless for a single-byte page,
// so one pair per thread is reused.
QByteArray ToCp1250(const QString& text) {
  thread_local QStringEncoder encoder("windows-1250");
  return encoder.encode(text);
}

QString FromCp1250(const QByteArray& bytes) {
  thread_local QStringDecoder decoder("windows-1250");
  return decoder.decode(bytes);
}

}  // namespace scopera
