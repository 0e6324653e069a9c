#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "platform/date_time.h"

namespace scopera {

// The rights word: a level in bits 0-3 (0 "Podstawowe", 1 "Średnie", 2 "Wysokie") and, for an
// administrator, bits 11-14 all set, which makes the word greater than any level. -1 is nobody.
constexpr int32_t kAdministratorBits = 0x7800;
inline bool IsAdministrator(int32_t rights) {
  return rights >= 0 && (rights & kAdministratorBits) == kAdministratorBits;
}
// Ties RightsCheck to Rights, so a rights word edited outside the station no longer matches.
constexpr int32_t kRightsMask = 0x5A3C96E1;

// One account of data.dsu as stored: the texts are the B64 forms kept in the file.
struct TUserRecord {
  QString UserName;  // B64 of the full name, at most 128 characters
  QString Login;     // B64 of the login; "~" in front while locked
  QString Created;   // B64 of the time-stamp text
  int32_t RightsCheck = 0;
  QString Password;  // B64 of the password verifier, or of the password in older records
  int32_t Rights = 0;
  QString Expires;  // B64 of the time-stamp text

  bool Locked() const;
  QString Name() const;       // decoded
  QString LoginText() const;  // decoded, without a lock mark
};

constexpr int kUserRecordSize = 468;
QByteArray PackUserRecord(const TUserRecord& record);
TUserRecord UnpackUserRecord(const QByteArray& bytes);
// The registry seal that ties a record to its place: login and password fields in hex, "&",
// "@", RightsCheck in eight hex digits.
QString UserSeal(const TUserRecord& record);

// data.dsu beside the executable, with the seals under SOFTWARE\KVR Scopera\BIN. Accounts are
// known by their record index for as long as the file lives. Every write compares and then
// stores the file's checksum.
class TUserStore {
 public:
  struct TLogin {
    int Index;
    QString UserName;
    QString Login;  // B64, as typed
    int32_t Rights;
  };

  static QString Path();
  // The first record whose login and password match, when it is neither expired (unless an
  // administrator's), nor locked, nor edited outside the station.
  std::optional<TLogin> Authenticate(const QString& login, const QString& password) const;
  bool ReadUser(int index, TUserRecord* record) const;
  int Count() const;
  // Refused (false) for a login LoginProblem speaks against.
  bool AddUser(const QString& name, const QString& login, const QString& password, int32_t rights,
               TDateTime expires);
  // True for the only account that is an administrator and not locked: locking it or taking
  // its administrator's rights would leave nobody to administer the station.
  bool LastAdministrator(int index) const;
  bool LockUser(int index);
  bool UnlockUser(int index);
  // An administrator changes a password without the old one; anyone else needs it.
  bool ChangePassword(int index, const QString& oldPassword, const QString& newPassword,
                      int32_t callerRights);
  // Refused, like AddUser, for a login too long to be locked and unlocked.
  bool ReplaceUser(int index, const TUserRecord& record, int32_t callerRights);

  // Every stored login must survive a lock ("~" in front) and an unlock within its 64
  // characters of B64: at most 47 characters (one byte each in code page 1250). The warning
  // for the account dialogs, or empty when the login can be stored.
  static constexpr int kLongestLogin = 47;
  static QString LoginProblem(const QString& login);
  // Removes every account and creates "admin". The password is the installation's setting
  // (InitialAdminPassword); without one, eight random letters are drawn and returned, to be
  // shown to the operator once. Empty when the setting was used.
  QString ResetUserStore();

  // SCOPERA_ADMIN_PASSWORD; empty when the installation sets none.
  static QString InitialAdminPassword();

 private:
  bool Write(int index, const TUserRecord& record, bool seal);
};

}  // namespace scopera
