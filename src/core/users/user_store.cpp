/*
 * Keeps the accounts as fixed 468-byte records in one file, where a record's index is its place:
 * record 2 starts at byte 936. Changes to a record go through Write, which packs it, writes it
 * between a checksum comparison and a checksum update, and renews its registry seal when asked.
 * Authenticate trusts a record after its password, expiry, rights pair and seal have passed. The
 * rights are stored twice, plain and XORed with a mask; locking upsets that pair and unlocking
 * restores it.
 */
#include "user_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "integrity/checksums.h"
#include "integrity/event_history.h"
#include "platform/b64.h"
#include "platform/program_folder.h"
#include "platform/registry_store.h"
#include "platform/time_stamp.h"
#include "users/password_verifier.h"

namespace scopera {

namespace {
const QString kSealKey = "SOFTWARE\\KVR Scopera\\BIN";
const QString kChecksum = "UFCRC";

// Offsets and capacities of the text fields: a length byte, then the text.
struct TField {
  int Offset;
  int Capacity;
};
// Each text field takes one byte more than its capacity: the login starts at 129 and ends before
// 194. The integers sit on multiples of four, which leaves unused bytes at 259 and at 393 to 395.
// Moving an offset makes existing files unreadable.
constexpr TField kUserName{0, 128};
constexpr TField kLogin{129, 64};
constexpr TField kCreated{194, 64};
constexpr int kRightsCheck = 260;
constexpr TField kPassword{264, 128};
constexpr int kRights = 396;
constexpr TField kExpires{400, 64};

// Cuts the text to the field, so the length byte is at most 128. Bytes behind a shorter text are
// left as they are; PackUserRecord starts from zeros.
void PutText(QByteArray& bytes, TField field, const QString& text) {
  const QByteArray latin = text.left(field.Capacity).toLatin1();
  bytes[field.Offset] = char(latin.size());
  memcpy(bytes.data() + field.Offset + 1, latin.constData(), size_t(latin.size()));
}

// The stored length is limited to the capacity, so a damaged length byte cannot read into the next
// field: 200 in the login field still gives 64 characters.
QString GetText(const QByteArray& bytes, TField field) {
  const int length = std::min<int>(uchar(bytes[field.Offset]), field.Capacity);
  return QString::fromLatin1(bytes.constData() + field.Offset + 1, length);
}

// Copied in the machine's own byte order, which GetInt relies on when it reads the value back.
void PutInt(QByteArray& bytes, int offset, int32_t value) {
  memcpy(bytes.data() + offset, &value, sizeof value);
}

int32_t GetInt(const QByteArray& bytes, int offset) {
  int32_t value;
  memcpy(&value, bytes.constData() + offset, sizeof value);
  return value;
}

QString Hex(const QString& text) {
  return QString::fromLatin1(text.toLatin1().toHex().toUpper());
}

// The checksum pattern around every write of the store.
class TChecksumGuard {
 public:
  TChecksumGuard() { CheckBeforeWrite(kChecksum, TUserStore::Path()); }
  // Runs when the caller's scope ends. Unless Written was set, the stored checksum stays as it
  // was.
  ~TChecksumGuard() {
    if (Written) StoreChecksumAfterWrite(kChecksum, TUserStore::Path());
  }
  bool Written = false;
};

// A B64 login of 64 characters would lose its last one to the lock mark "~".
constexpr int kLongestLoginB64 = kLogin.Capacity - 1;

// Emptied, or created empty, readable by the station's user alone.
bool EmptyOwnerOnlyFile(const QString& path) {
  // The mode 0600 applies when the file is created. An existing file keeps its mode through
  // O_TRUNC, so the bits of group and others are removed below: 0644 becomes 0600.
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok =
      ::fstat(fd, &st) == 0 && ((st.st_mode & 077) == 0 || ::fchmod(fd, st.st_mode & 0700) == 0);
  ::close(fd);
  return ok;
}

// randombytes_uniform gives 0 to 25 with equal chance, which a plain remainder of a random byte
// would not.
QString RandomLetters(int count) {
  QString letters;
  for (int i = 0; i < count; ++i) letters += QChar('a' + int(randombytes_uniform(26)));
  return letters;
}
}  // namespace

// Either sign is enough. For rights 2 the check is 0x5A3C96E3, which unmasks to 2 again; LockUser
// turns the rights into -3 and leaves the check alone, so the two no longer agree.
bool TUserRecord::Locked() const {
  return Login.startsWith('~') || (RightsCheck ^ kRightsMask) != Rights;
}

QString TUserRecord::Name() const { return FromB64(UserName); }

QString TUserRecord::LoginText() const {
  return FromB64(Login.startsWith('~') ? Login.mid(1) : Login);
}

QByteArray PackUserRecord(const TUserRecord& record) {
  QByteArray bytes(kUserRecordSize, '\0');
  PutText(bytes, kUserName, record.UserName);
  PutText(bytes, kLogin, record.Login);
  PutText(bytes, kCreated, record.Created);
  PutInt(bytes, kRightsCheck, record.RightsCheck);
  PutText(bytes, kPassword, record.Password);
  PutInt(bytes, kRights, record.Rights);
  PutText(bytes, kExpires, record.Expires);
  return bytes;
}

// Too few bytes give a default record, which counts as locked because its zero RightsCheck does
// not unmask to its zero rights.
TUserRecord UnpackUserRecord(const QByteArray& bytes) {
  TUserRecord record;
  if (bytes.size() < kUserRecordSize) return record;
  record.UserName = GetText(bytes, kUserName);
  record.Login = GetText(bytes, kLogin);
  record.Created = GetText(bytes, kCreated);
  record.RightsCheck = GetInt(bytes, kRightsCheck);
  record.Password = GetText(bytes, kPassword);
  record.Rights = GetInt(bytes, kRights);
  record.Expires = GetText(bytes, kExpires);
  return record;
}

// The unsigned cast keeps a minus sign out of the hex digits. Rights of 2 make the seal end in
// "@5A3C96E3".
QString UserSeal(const TUserRecord& record) {
  return Hex(record.Login) + "&" + Hex(record.Password) + "@" +
         QString::number(uint32_t(record.RightsCheck), 16).toUpper().rightJustified(8, '0');
}

QString TUserStore::Path() { return ProgramFolder() + "data.dsu"; }

QString TUserStore::InitialAdminPassword() { return qEnvironmentVariable("SCOPERA_ADMIN_PASSWORD"); }

// A missing file counts as empty, and an incomplete record at the end is not counted.
int TUserStore::Count() const { return int(QFileInfo(Path()).size() / kUserRecordSize); }

// On failure the caller's record is left untouched. LastAdministrator uses the false past the end
// to stop its loop.
bool TUserStore::ReadUser(int index, TUserRecord* record) const {
  QFile file(Path());
  if (index < 0 || !file.open(QIODevice::ReadOnly) ||
      int64_t(index + 1) * kUserRecordSize > file.size() ||
      !file.seek(int64_t(index) * kUserRecordSize))
    return false;
  *record = UnpackUserRecord(file.read(kUserRecordSize));
  return true;
}

// Logins are compared in their B64 form, and reading in sequence keeps the index in step with the
// file. A wrong login or password moves on to the next record, but once both match, a failed check
// ends the search with nothing.
std::optional<TUserStore::TLogin> TUserStore::Authenticate(const QString& login,
                                                          const QString& password) const {
  QFile file(Path());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QString wanted = B64(login);
  const int count = int(file.size() / kUserRecordSize);
  for (int index = 0; index < count; ++index) {
    const TUserRecord record = UnpackUserRecord(file.read(kUserRecordSize));
    if (record.Login != wanted || !PasswordAccepted(record.Password, password)) continue;
    // The rights are used here before they are verified. A word edited to look like an
    // administrator's skips the date but fails the RightsCheck comparison that follows.
    if (!IsAdministrator(record.Rights)) {
      // A date that cannot be read is no date to trust.
      TDateTime expires = 0;
      if (!ParseTimeStamp(FromB64(record.Expires), &expires) || Now() > expires)
        return std::nullopt;
    }
    if ((record.RightsCheck ^ kRightsMask) != record.Rights) return std::nullopt;
    const TRegistryStore registry;
    // Seals are named from 1, so record 0 has the seal "1"; Write uses the same numbering.
    const QString sealName = QString::number(index + 1);
    if (!registry.KeyExists(kSealKey) || !registry.ValueExists(kSealKey, sealName) ||
        registry.ReadString(kSealKey, sealName) != UserSeal(record))
      return std::nullopt;
    return TLogin{index, record.Name(), wanted, record.Rights};
  }
  return std::nullopt;
}

// An index equal to Count() appends. The guard is declared first, so its destructor stores the
// checksum last, after the seal.
bool TUserStore::Write(int index, const TUserRecord& record, bool seal) {
  TChecksumGuard guard;
  QDir().mkpath(ProgramFolder());
  const QByteArray bytes = PackUserRecord(record);
  // Password verifiers: readable by the station's user alone. A full disk shows in the write,
  // and then neither checksum nor seal is stored.
  TGuardedWrite write;
  write.OwnerOnly = true;
  if (!write.WriteAt(Path(), bytes, int64_t(index) * kUserRecordSize)) return false;
  guard.Written = true;
  if (!seal) return true;
  // Sealed as stored: texts longer than their fields are cut by the packing.
  TRegistryStore registry;
  return registry.WriteString(kSealKey, QString::number(index + 1),
                              UserSeal(UnpackUserRecord(bytes)));
}

// Measures the encoded login, since that is what the field holds: 48 one-byte characters would
// already need 64.
QString TUserStore::LoginProblem(const QString& login) {
  if (B64(login).size() > kLongestLoginB64)
    return QString::fromUtf8("Login jest za długi (maks. %1 znaków)").arg(kLongestLogin);
  return QString();
}

bool TUserStore::AddUser(const QString& name, const QString& login, const QString& password,
                         int32_t rights, TDateTime expires) {
  if (!LoginProblem(login).isEmpty()) return false;
  TUserRecord record;
  record.UserName = B64(name).left(128);
  record.Login = B64(login).left(64);
  record.Created = B64(TimeStampText(Now()));
  record.Password = MakePasswordVerifier(password);
  record.Rights = rights;
  record.RightsCheck = rights ^ kRightsMask;
  record.Expires = B64(TimeStampText(expires));
  // An empty verifier means none could be made; stopping here keeps such an account out of the
  // file.
  if (record.Password.isEmpty()) return false;
  return Write(Count(), record, true);
}

// Locked administrators do not count. With two active ones the answer is false for both, as it is
// for an index outside the file.
bool TUserStore::LastAdministrator(int index) const {
  TUserRecord record;
  int administrators = 0;
  bool isOne = false;
  for (int i = 0; ReadUser(i, &record); ++i) {
    if (record.Locked() || !IsAdministrator(record.Rights)) continue;
    ++administrators;
    isOne = isOne || i == index;
  }
  return isOne && administrators == 1;
}

bool TUserStore::LockUser(int index) {
  TUserRecord record;
  if (!ReadUser(index, &record)) return false;
  // A login that fills its field (stored before such logins were refused) cannot take the
  // mark without losing a character for good.
  if (!record.Login.startsWith('~') && record.Login.size() > kLongestLoginB64) return false;
  // RightsCheck stays unchanged so that the pair disagrees. The seal is not renewed either: it
  // still describes the unlocked login and fits again after UnlockUser if the other sealed fields
  // are the same.
  record.Rights = ~record.Rights;
  record.Login = ("~" + record.Login).left(64);
  return Write(index, record, false);
}

bool TUserStore::UnlockUser(int index) {
  TUserRecord record;
  if (!ReadUser(index, &record)) return false;
  // A second complement gives back the original word: 2 became -3 and becomes 2 again.
  record.Rights = ~record.Rights;
  if (record.Login.startsWith('~')) record.Login.remove(0, 1);
  return Write(index, record, false);
}

bool TUserStore::ChangePassword(int index, const QString& oldPassword, const QString& newPassword,
                                int32_t callerRights) {
  TUserRecord record;
  if (!ReadUser(index, &record)) return false;
  if (!IsAdministrator(callerRights) && !PasswordAccepted(record.Password, oldPassword))
    return false;
  record.Password = MakePasswordVerifier(newPassword);
  if (record.Password.isEmpty()) return false;
  // The password field is part of the seal, so without a new one the next login would be refused.
  return Write(index, record, true);
}

bool TUserStore::ReplaceUser(int index, const TUserRecord& replacement, int32_t callerRights) {
  TUserRecord current;
  // The current record is read just to prove that the index exists; its contents are not used.
  if (!IsAdministrator(callerRights) || !ReadUser(index, &current)) return false;
  TUserRecord record = replacement;
  const QString login = record.Login.startsWith('~') ? record.Login.mid(1) : record.Login;
  if (login.size() > kLongestLoginB64) return false;
  // Derived from the new rights, so the caller's own RightsCheck has no effect.
  record.RightsCheck = record.Rights ^ kRightsMask;
  return Write(index, record, true);
}

QString TUserStore::ResetUserStore() {
  RecordEvent(QString::fromUtf8("Konta wszystkich użytkowników zostały usunięte"));
  {
    // The inner scope makes the guard store the emptied file's checksum before AddUser compares it
    // again.
    TChecksumGuard guard;
    QDir().mkpath(ProgramFolder());
    guard.Written = EmptyOwnerOnlyFile(Path());
  }
  // Must come before AddUser, which writes the new account's seal under this same key.
  TRegistryStore().DeleteKey(kSealKey);
  const QString configured = InitialAdminPassword();
  const QString drawn = configured.isEmpty() ? RandomLetters(8) : QString();
  // Ten years on; 29 February becomes 28 February in a common year.
  const TDateTime expires = ToTDateTime(FromTDateTime(Now()).addYears(10));
  // The rights come to 0x7802: level 2 with the administrator bits. Authenticate ignores the
  // expiry date while those bits are set.
  AddUser("Administrator", "admin", configured.isEmpty() ? drawn : configured,
          2 | kAdministratorBits, expires);
  return drawn;
}

}  // namespace scopera
