/*
 * Turns texts and bytes into unpadded Base64 and back.
 */
#include "b64.h"

#include "text_codec.h"

namespace scopera {

QString B64Bytes(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::OmitTrailingEquals));
}

QString B64(const QString& text) { return B64Bytes(ToCp1250(text)); }

QByteArray BytesFromB64(const QString& b64) {
  // Restores the padding: "YWI" has three characters and gets one "=".
  QByteArray padded = b64.toLatin1();
  while (padded.size() % 4 != 0) padded.append('=');
  return QByteArray::fromBase64(padded);
}

QString FromB64(const QString& b64) { return FromCp1250(BytesFromB64(b64)); }

}  // namespace scopera
