#pragma once

#include <QByteArray>
#include <QString>

namespace scopera {

// The station's Base64 texts: standard alphabet, no trailing "=", no line breaks. Texts are
// taken as their code page 1250 bytes. Decoding pads with "=" first and skips any character
// outside the alphabet, so a damaged text decodes as far as it goes.
QString B64(const QString& text);
QString B64Bytes(const QByteArray& bytes);
QString FromB64(const QString& b64);
QByteArray BytesFromB64(const QString& b64);

}  // namespace scopera
