#include "password_verifier.h"

#include <sodium.h>

#include "platform/b64.h"
#include "platform/text_codec.h"

namespace scopera {

namespace {
// Layout of the verifier: 0x00 (never in a typed password, so no older field decodes to it),
// the format 0x01, opslimit, log2 of memlimit in KiB, 16 bytes of salt, 32 bytes of hash.
constexpr unsigned char kMarker = 0x00;
constexpr unsigned char kFormat = 0x01;
constexpr int kHeader = 4;
constexpr int kSalt = crypto_pwhash_SALTBYTES;
constexpr int kHash = 32;
constexpr int kSize = kHeader + kSalt + kHash;
// Argon2id, 2 passes over 64 MiB: about a seventh of a second here, and each guess at a copied
// user file costs an attacker the same.
constexpr TPasswordCost kStationCost = {2, 16};
TPasswordCost newCost = kStationCost;  // of the verifiers made from now on

// The settings travel with each verifier so that they can be raised later; a record edited to
// ask for more than these would stall the login (or exhaust the memory), so it is refused.
constexpr unsigned char kMaxOpsLimit = 10;
constexpr unsigned char kMaxMemLog2KiB = 18;  // 256 MiB

bool Hash(const QByteArray& password, const unsigned char* salt, unsigned char ops,
          unsigned char memLog2, unsigned char* out) {
  if (ops < 1 || ops > kMaxOpsLimit || memLog2 < 3 || memLog2 > kMaxMemLog2KiB) return false;
  if (sodium_init() < 0) return false;
  return crypto_pwhash(out, kHash, password.constData(), size_t(password.size()), salt,
                       ops, size_t(1) << (memLog2 + 10), crypto_pwhash_ALG_ARGON2ID13) == 0;
}
}  // namespace

TPasswordCost StationPasswordCost() {
  return kStationCost;
}

void SetPasswordCostForTests(TPasswordCost cost) {
  newCost = cost;
}

QString MakePasswordVerifier(const QString& password) {
  if (sodium_init() < 0) return QString();
  unsigned char verifier[kSize] = {kMarker, kFormat, newCost.Passes, newCost.MemLog2KiB};
  randombytes_buf(verifier + kHeader, kSalt);
  if (!Hash(ToCp1250(password), verifier + kHeader, newCost.Passes, newCost.MemLog2KiB,
            verifier + kHeader + kSalt))
    return QString();
  const QString field = B64Bytes(QByteArray(reinterpret_cast<const char*>(verifier), kSize));
  sodium_memzero(verifier, sizeof verifier);
  return field;
}

bool IsPasswordVerifier(const QString& field) {
  const QByteArray bytes = BytesFromB64(field);
  return bytes.size() == kSize && uchar(bytes[0]) == kMarker && uchar(bytes[1]) == kFormat;
}

bool PasswordAccepted(const QString& field, const QString& password) {
  if (!IsPasswordVerifier(field)) {
    // An older record: the password itself, in B64.
    const QByteArray typed = B64(password).toLatin1();
    const QByteArray stored = field.toLatin1();
    return typed.size() == stored.size() &&
           sodium_memcmp(typed.constData(), stored.constData(), size_t(typed.size())) == 0;
  }
  const QByteArray bytes = BytesFromB64(field);
  const auto* v = reinterpret_cast<const unsigned char*>(bytes.constData());
  unsigned char hash[kHash];
  if (!Hash(ToCp1250(password), v + kHeader, v[2], v[3], hash)) return false;
  const bool same = sodium_memcmp(hash, v + kHeader + kSalt, kHash) == 0;
  sodium_memzero(hash, sizeof hash);
  return same;
}

}  // namespace scopera
