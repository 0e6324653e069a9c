#pragma once

#include <QByteArray>

#include <cstdint>

namespace scopera::testing {

// The textbook bit-at-a-time CRC-32 (reflected 0xEDB88320), independent of zlib: the oracle
// for files too long to work out by hand.
inline uint32_t BitwiseCrc32(const QByteArray& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (const char ch : bytes) {
    c ^= uint8_t(ch);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// How the checksum store writes a CRC: Base64 (no "=") of 8 upper-case hex digits.
inline QString StoredCrcText(const QByteArray& bytes) {
  return QString::fromLatin1(QByteArray::number(BitwiseCrc32(bytes), 16)
                                 .toUpper()
                                 .rightJustified(8, '0')
                                 .toBase64(QByteArray::OmitTrailingEquals));
}

}  // namespace scopera::testing
