#pragma once

#include <QString>

namespace scopera {

// The password field of a user record: the B64 text of a compact Argon2id verifier (format
// marker, parameters, salt, hash; 70 characters, within the field's 128). Records of older
// versions hold the B64 text of the password itself; they are still accepted.
QString MakePasswordVerifier(const QString& password);
bool IsPasswordVerifier(const QString& field);
bool PasswordAccepted(const QString& field, const QString& password);

// What making or checking a verifier costs: Argon2id passes over 2^MemLog2KiB KiB. The station
// makes every verifier at its own cost; only the test support lowers it, for fixtures that
// merely need an account, and puts it back (testing::CheapPasswordVerifiers).
struct TPasswordCost {
  unsigned char Passes;
  unsigned char MemLog2KiB;
};
TPasswordCost StationPasswordCost();
void SetPasswordCostForTests(TPasswordCost cost);

}  // namespace scopera
