// Accounts in data.dsu: record layout, seals, rights, locking, expiry, password verifiers and
// the older B64 passwords, and the store's reset.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include "integrity/checksums.h"
#include "integrity/event_history.h"
#include "platform/b64.h"
#include "platform/credential_store.h"
#include "platform/registry_store.h"
#include "platform/time_stamp.h"
#include "core/crc_oracle.h"
#include "support/cheap_passwords.h"
#include "support/temp_home.h"
#include "support/test_text.h"
#include "users/password_verifier.h"
#include "users/user_store.h"

namespace scopera {
namespace {

// Runs the account store against files in a temporary home and checks what each call leaves in the
// record file, the registry store and the event history. Adding a user writes a record and its
// seal. Authenticating refuses a login whose record, rights check and seal disagree, so locking,
// replacing and password changes must keep the three in step. Several tests go round the store and
// alter the file or a registry value directly, then look at how the next call reacts. The last
// tests deal with the password verifiers themselves and the hashing cost kept inside them.
const QString kSealKey = "SOFTWARE\\KVR Scopera\\BIN";
const TDateTime kFarFuture = 80000;  // 2119
const TDateTime kPast = 40000;       // 2009

// Rewrites four bytes of record `index` in place, as an editor outside the station would.
void PatchInt(int index, int offset, int32_t value) {
  QFile file(TUserStore::Path());
  // A failed ASSERT here returns from this helper alone; the calling test goes on, with its
  // failure already recorded.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Offsets count from the start of the record: index 0 with offset 396 hits Rights, with offset
  // 260 RightsCheck. The widening to 64 bits comes before the multiplication, so a large index
  // does not overflow int.
  file.seek(int64_t(index) * kUserRecordSize + offset);
  file.write(reinterpret_cast<const char*>(&value), 4);
}

class UserStore : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the home is in place before the
  // store exists and outlives it. GoogleTest builds a new fixture for each test, so no account
  // carries over from one to the next.
  testing::TempHome home;
  testing::CheapPasswordVerifiers cheapPasswords;
  TUserStore store;
};

// Each text field is a length byte followed by its fixed room: the name takes 1 + 128 bytes, so
// the login starts at 129, and its 1 + 64 bytes put Created at 194. Created ends at 259, where one
// zero byte aligns RightsCheck to 260. Three zero bytes at 393 likewise align Rights to 396, and
// three more at 465 round the record up to 468.
TEST_F(UserStore, RecordFieldsLieAtTheirOffsets) {
  TUserRecord r;
  r.UserName = "SmFu";  // "Jan"
  r.Login = "amFu";
  r.Created = "MjAxNw";
  r.RightsCheck = 0x01020304;
  r.Password = "cHc";
  r.Rights = -2;
  r.Expires = "eA";
  const QByteArray b = PackUserRecord(r);
  ASSERT_EQ(b.size(), 468);
  EXPECT_EQ(b.mid(0, 5), QByteArray("\x04SmFu"));
  // The literal is split because a hex escape takes in every hex digit after it: unsplit, the 'a'
  // of the login would become part of the length byte. The same goes for the 'c' and the 'e'
  // further down.
  EXPECT_EQ(b.mid(129, 5), QByteArray("\x04" "amFu"));
  EXPECT_EQ(b.mid(194, 7), QByteArray("\x06MjAxNw"));
  EXPECT_EQ(b.mid(259, 1), QByteArray(1, '\0'));
  // Integers are stored with the low byte first, so 0x01020304 becomes 04 03 02 01 and the -2 of
  // Rights becomes FE FF FF FF.
  EXPECT_EQ(b.mid(260, 4), QByteArray("\x04\x03\x02\x01", 4));
  EXPECT_EQ(b.mid(264, 4), QByteArray("\x03" "cHc"));
  EXPECT_EQ(b.mid(393, 3), QByteArray(3, '\0'));
  EXPECT_EQ(b.mid(396, 4), QByteArray("\xFE\xFF\xFF\xFF", 4));
  EXPECT_EQ(b.mid(400, 3), QByteArray("\x02" "eA"));
  EXPECT_EQ(b.mid(465, 3), QByteArray(3, '\0'));
  const TUserRecord back = UnpackUserRecord(b);
  EXPECT_EQ(back.UserName, r.UserName);
  EXPECT_EQ(back.Login, r.Login);
  EXPECT_EQ(back.Password, r.Password);
  EXPECT_EQ(back.Rights, r.Rights);
  EXPECT_EQ(back.RightsCheck, r.RightsCheck);
  EXPECT_EQ(back.Expires, r.Expires);
}

TEST_F(UserStore, SealSpellsLoginPasswordAndCheckInHex) {
  TUserRecord r;
  r.Login = "YQ";      // 'Y' 0x59, 'Q' 0x51
  r.Password = "Yg";   // 'Y' 0x59, 'g' 0x67
  r.RightsCheck = -2;  // two's complement
  // The seal works on the stored B64 characters, not on the decoded login or password. Rights
  // itself is not in it; it is bound indirectly, through RightsCheck.
  EXPECT_EQ(UserSeal(r), "5951&5967@FFFFFFFE");
}

TEST_F(UserStore, AddedUserLogsInWithItsPassword) {
  ASSERT_TRUE(store.AddUser(QString::fromUtf8("Jan Kowalski"), "jan", "tajne1", 1, kFarFuture));
  const auto login = store.Authenticate("jan", "tajne1");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->Index, 0);
  EXPECT_EQ(login->UserName, "Jan Kowalski");
  // The login comes back in its stored form: the three bytes of "jan" give exactly four B64
  // characters. UserName, by contrast, is already decoded.
  EXPECT_EQ(login->Login, "amFu");
  EXPECT_EQ(login->Rights, 1);
  EXPECT_FALSE(store.Authenticate("jan", "Tajne1")) << "letter case counts";
  EXPECT_FALSE(store.Authenticate("Jan", "tajne1"));
  TUserRecord record;
  ASSERT_TRUE(store.ReadUser(0, &record));
  EXPECT_TRUE(IsPasswordVerifier(record.Password));
  EXPECT_LE(record.Password.size(), 128);
  EXPECT_FALSE(record.Password.contains(B64("tajne1")));
  // The record at index 0 has its seal under the value name "1", which the tests that alter seals
  // rely on.
  EXPECT_EQ(TRegistryStore().ReadString(kSealKey, "1"), UserSeal(record));
  EXPECT_TRUE(VerifyChecksum("UFCRC", TUserStore::Path())) << "the write stored the checksum";
}

// The store accepts a second account with the same login. Both share a password here, so nothing
// but their order in the file can decide which one is found.
TEST_F(UserStore, FirstOfTwoIdenticalLoginsWins) {
  ASSERT_TRUE(store.AddUser("Pierwszy", "ola", "haslo", 0, kFarFuture));
  ASSERT_TRUE(store.AddUser("Drugi", "ola", "haslo", 2, kFarFuture));
  const auto login = store.Authenticate("ola", "haslo");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->Index, 0);
  EXPECT_EQ(login->UserName, "Pierwszy");
}

TEST_F(UserStore, RecordEditedOutsideCannotLogIn) {
  struct Case {
    const char* name;
    std::function<void()> edit;
  } cases[] = {
      {"rights raised", [] { PatchInt(0, 396, 2 | kAdministratorBits); }},
      {"rights check broken", [] { PatchInt(0, 260, 12345); }},
      {"seal changed", [] { TRegistryStore().WriteString(kSealKey, "1", "00&00@00000000"); }},
      {"seal missing", [] { TRegistryStore().DeleteValue(kSealKey, "1"); }},
      {"seal key missing", [] { TRegistryStore().DeleteKey(kSealKey); }},
  };
  // Each case gets its own home and must log in once before the edit, so the refusal afterwards
  // can come from nothing but that edit. Raised rights leave the seal intact, since it does not
  // spell Rights; the rights check has to catch them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempHome fresh;
    TUserStore users;
    ASSERT_TRUE(users.AddUser("Ewa", "ewa", "sekret", 1, kFarFuture));
    ASSERT_TRUE(users.Authenticate("ewa", "sekret"));
    c.edit();
    EXPECT_FALSE(users.Authenticate("ewa", "sekret"));
  }
  // A broken rights check reads as a locked account.
  testing::TempHome fresh;
  TUserStore users;
  ASSERT_TRUE(users.AddUser("Ewa", "ewa", "sekret", 1, kFarFuture));
  PatchInt(0, 260, 12345);
  TUserRecord record;
  ASSERT_TRUE(users.ReadUser(0, &record));
  EXPECT_TRUE(record.Locked());
}

TEST_F(UserStore, LockingMarksTheLoginAndUnlockingRestoresIt) {
  ASSERT_TRUE(store.AddUser("Ewa", "ewa", "sekret", 1, kFarFuture));
  ASSERT_TRUE(store.LockUser(0));
  TUserRecord record;
  ASSERT_TRUE(store.ReadUser(0, &record));
  // The mark goes in front of the B64 text, not into the login before encoding. '~' is no B64
  // character, so a marked field cannot equal the encoding of any typed login; that is why typing
  // "~ewa" below fails too.
  EXPECT_EQ(record.Login, "~ZXdh");
  // Locking inverts every bit of Rights, so 1 becomes -2, and a second inversion on unlocking
  // gives 1 back without the old value being stored elsewhere.
  EXPECT_EQ(record.Rights, ~1);
  EXPECT_TRUE(record.Locked());
  EXPECT_EQ(record.LoginText(), "ewa");
  EXPECT_FALSE(store.Authenticate("ewa", "sekret"));
  EXPECT_FALSE(store.Authenticate("~ewa", "sekret"));
  ASSERT_TRUE(store.UnlockUser(0));
  ASSERT_TRUE(store.ReadUser(0, &record));
  EXPECT_EQ(record.Login, "ZXdh");
  EXPECT_EQ(record.Rights, 1);
  EXPECT_FALSE(record.Locked());
  EXPECT_TRUE(store.Authenticate("ewa", "sekret"));
}

// Both accounts expired on the same day and share the value 2 in their rights; just the
// administrator bits tell them apart.
TEST_F(UserStore, ExpiryHoldsForEveryoneButAdministrators) {
  ASSERT_TRUE(store.AddUser("Stary", "stary", "haslo", 2, kPast));
  ASSERT_TRUE(store.AddUser("Szef", "szef", "haslo", 2 | kAdministratorBits, kPast));
  EXPECT_FALSE(store.Authenticate("stary", "haslo"));
  EXPECT_TRUE(store.Authenticate("szef", "haslo"));
}

TEST_F(UserStore, LongNameIsCutToNinetySixCharacters) {
  const QString name = QString("x").repeated(100);
  ASSERT_TRUE(store.AddUser(name, "x", "haslo", 0, kFarFuture));
  TUserRecord record;
  ASSERT_TRUE(store.ReadUser(0, &record));
  // 100 letters would take 134 characters of B64, but the field holds 128. Those decode in whole
  // groups of four to 96 bytes, so the cut leaves no broken character at the end.
  EXPECT_EQ(record.UserName.size(), 128);
  EXPECT_EQ(record.Name(), name.left(96));
}

TEST_F(UserStore, OlderB64PasswordIsAcceptedThenReplacedByAVerifier) {
  ASSERT_TRUE(store.AddUser("Dawny", "dawny", "cokolwiek", 1, kFarFuture));
  TUserRecord record;
  ASSERT_TRUE(store.ReadUser(0, &record));
  record.Password = B64("stare");  // as earlier versions stored it
  // The last argument is the rights of whoever makes the change, not those of the record.
  // Replacing also renews the seal, which spells the password field; with the old seal the login
  // below would be refused.
  ASSERT_TRUE(store.ReplaceUser(0, record, kAdministratorBits));
  EXPECT_TRUE(store.Authenticate("dawny", "stare"));
  EXPECT_FALSE(store.Authenticate("dawny", "cokolwiek"));

  ASSERT_TRUE(store.ChangePassword(0, "stare", "nowe", 1));
  ASSERT_TRUE(store.ReadUser(0, &record));
  EXPECT_TRUE(IsPasswordVerifier(record.Password));
  EXPECT_TRUE(store.Authenticate("dawny", "nowe"));
  EXPECT_FALSE(store.Authenticate("dawny", "stare"));
}

TEST_F(UserStore, ChangingAPasswordNeedsTheOldOneUnlessAnAdministratorDoesIt) {
  ASSERT_TRUE(store.AddUser("Ewa", "ewa", "pierwsze", 1, kFarFuture));
  EXPECT_FALSE(store.ChangePassword(0, "zle", "drugie", 1));
  EXPECT_TRUE(store.Authenticate("ewa", "pierwsze")) << "nothing changed";
  // With administrator bits in the last argument the old password is not asked for, so an empty
  // one passes.
  EXPECT_TRUE(store.ChangePassword(0, "", "trzecie", 2 | kAdministratorBits));
  EXPECT_TRUE(store.Authenticate("ewa", "trzecie"));
  EXPECT_FALSE(store.ChangePassword(5, "", "x", 2 | kAdministratorBits)) << "no such record";
}

TEST_F(UserStore, OnlyAnAdministratorReplacesRecords) {
  ASSERT_TRUE(store.AddUser("Ewa", "ewa", "haslo", 0, kFarFuture));
  TUserRecord record;
  ASSERT_TRUE(store.ReadUser(0, &record));
  record.Rights = 2;
  record.RightsCheck = 0;  // recomputed by the store
  EXPECT_FALSE(store.ReplaceUser(0, record, 2));
  // -1 has every bit set, the administrator bits included, so testing those bits alone would let
  // it through. Inverted rights, as a locked account has them, are negative as well.
  EXPECT_FALSE(store.ReplaceUser(0, record, -1));
  ASSERT_TRUE(store.ReplaceUser(0, record, 2 | kAdministratorBits));
  const auto login = store.Authenticate("ewa", "haslo");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->Rights, 2);
}

TEST_F(UserStore, ReplacedRecordIsSealedAsStored) {
  ASSERT_TRUE(store.AddUser("Ewa", "ewa", "haslo", 1, kFarFuture));
  TUserRecord record;
  ASSERT_TRUE(store.ReadUser(0, &record));
  // A login longer than its field is refused since #12; a password field of the older B64 form
  // can still be longer than the field holds.
  record.Password = B64(QString(100, 'p'));
  // 100 letters make 134 characters of B64 and the field keeps 128. The seal has to be made from
  // the cut text: one made from all 134 would not match the record as read back.
  ASSERT_TRUE(store.ReplaceUser(0, record, 2 | kAdministratorBits));
  TUserRecord stored;
  ASSERT_TRUE(store.ReadUser(0, &stored));
  ASSERT_EQ(stored.Password.size(), 128);
  EXPECT_TRUE(store.Authenticate("ewa", FromB64(stored.Password))) << "the seal fits the record";
}

TEST_F(UserStore, ResetUsesTheInstallationsPasswordOrDrawsOne) {
  ASSERT_TRUE(store.AddUser("Ewa", "ewa", "haslo", 1, kFarFuture));
  {
    qputenv("SCOPERA_ADMIN_PASSWORD", "ustawione");
    // With the password given by the environment, the reset returns an empty string; without it,
    // the reset returns the password it drew, which the caller must show because the events do not
    // hold it.
    EXPECT_EQ(store.ResetUserStore(), "") << "nothing to show";
    qunsetenv("SCOPERA_ADMIN_PASSWORD");
  }
  EXPECT_EQ(store.Count(), 1);
  EXPECT_FALSE(store.Authenticate("ewa", "haslo"));
  const auto admin = store.Authenticate("admin", "ustawione");
  ASSERT_TRUE(admin);
  EXPECT_EQ(admin->UserName, "Administrator");
  EXPECT_EQ(admin->Rights, 2 | kAdministratorBits);

  const QString drawn = store.ResetUserStore();
  EXPECT_TRUE(QRegularExpression("^[a-z]{8}$").match(drawn).hasMatch()) << drawn.toStdString();
  EXPECT_TRUE(store.Authenticate("admin", drawn));
  EXPECT_FALSE(store.Authenticate("admin", "ustawione"));

  TUserRecord record;
  ASSERT_TRUE(store.ReadUser(0, &record));
  TDateTime expires = 0;
  ASSERT_TRUE(ParseTimeStamp(FromB64(record.Expires), &expires));
  // Dates count in days. Ten calendar years usually hold two or three leap days, 3652 or 3653 days
  // in all, and the tolerance covers both.
  EXPECT_NEAR(expires - Now(), 3652.5, 1.5) << "ten years ahead";
  const QStringList events = ReadEventHistory();
  ASSERT_FALSE(events.isEmpty());
  EXPECT_TRUE(events.last().endsWith(QString::fromUtf8("\tKonta wszystkich użytkowników zostały usunięte")));
  for (const QString& line : events) EXPECT_FALSE(line.contains(drawn)) << "no password in events";
}

TEST_F(UserStore, FileChangedOutsideIsRecordedBeforeTheNextWrite) {
  ASSERT_TRUE(store.AddUser("Ewa", "ewa", "haslo", 1, kFarFuture));
  const int before = ReadEventHistory().size();
  // This write first compares the file with the checksum stored by AddUser and finds them equal.
  ASSERT_TRUE(store.LockUser(0));
  EXPECT_EQ(ReadEventHistory().size(), before) << "an unchanged file gives no event";
  PatchInt(0, 396, 7);
  // The comparison has to come before the write: afterwards the stored checksum covers the altered
  // bytes as well, and the event is what still tells of the change.
  ASSERT_TRUE(store.AddUser("Jan", "jan", "haslo", 1, kFarFuture));
  const QStringList events = ReadEventHistory();
  ASSERT_EQ(events.size(), before + 1);
  EXPECT_TRUE(events.last().endsWith("\tNiepoprawny plik :" + TUserStore::Path()));
  EXPECT_TRUE(VerifyChecksum("UFCRC", TUserStore::Path())) << "stored anew after the write";
}

TEST_F(UserStore, DamagedFileNeverCrashes) {
  QByteArray junk(3 * kUserRecordSize + 100, '\0');
  // The pattern puts impossible lengths into the text fields. In record 2 the length byte of
  // Expires lies at 2 * 468 + 400 = 1336 and comes out as 175, though the field has room for 64;
  // that text is the one parsed below.
  for (int i = 0; i < junk.size(); ++i) junk[i] = char((i * 131 + 7) & 0xFF);
  home.WriteFile("data.dsu", junk);
  EXPECT_FALSE(store.Authenticate("admin", "x"));
  TUserRecord record;
  EXPECT_TRUE(store.ReadUser(2, &record));
  // Record 3 would start at byte 1404, where just 100 of its 468 bytes are left.
  EXPECT_FALSE(store.ReadUser(3, &record)) << "a torn record is no record";
  TDateTime t;
  ParseTimeStamp(FromB64(record.Expires), &t);  // may fail; must not crash
}

TEST_F(UserStore, SecretsLiveInFilesOnlyTheUserCanRead) {
  ASSERT_TRUE(store.AddUser("Ewa", "ewa", "haslo", 1, kFarFuture));
  TCredentialStore credentials;
  // Something has to be written first, or there might be no key file whose mode could be looked
  // at.
  ASSERT_TRUE(credentials.Write("SP", "haslo"));
  for (const QString& path : {home.RegistryPath(), TCredentialStore::KeyFilePath()}) {
    SCOPED_TRACE(path.toStdString());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

// A B64 login of 64 characters would lose its last one to the lock mark: such logins are
// refused with a warning, so the longest one accepted (47 letters, 63 characters of B64) locks
// and unlocks back to itself.
TEST_F(UserStore, LongestAcceptedLoginLocksAndUnlocksBackToItself) {  // #12
  const QString longest(47, QChar('a'));
  // 47 bytes are 15 groups of three, giving 60 characters, and two bytes over, giving 3 more. The
  // lock mark then makes exactly 64, the room of the field.
  ASSERT_EQ(B64(longest).size(), 63);
  EXPECT_TRUE(TUserStore::LoginProblem(longest).isEmpty());
  ASSERT_TRUE(store.AddUser("Ewa", longest, "sekret", 1, kFarFuture));
  ASSERT_TRUE(store.LockUser(0));
  TUserRecord record;
  ASSERT_TRUE(store.ReadUser(0, &record));
  EXPECT_EQ(record.Login, "~" + B64(longest));
  EXPECT_FALSE(store.Authenticate(longest, "sekret"));
  ASSERT_TRUE(store.UnlockUser(0));
  ASSERT_TRUE(store.ReadUser(0, &record));
  EXPECT_EQ(record.LoginText(), longest);
  EXPECT_TRUE(store.Authenticate(longest, "sekret"));
}

TEST_F(UserStore, LoginTooLongToLockIsRefusedWithAMessage) {  // #12
  struct Case {
    const char* name;
    QString login;
  } cases[] = {
      {"48 letters", QString(48, QChar('b'))},
      {"47 letters and a Polish one", QString(47, QChar('c')) + QString::fromUtf8("ż")},
      {"far too long", QString(200, QChar('d'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TUserStore::LoginProblem(c.login),
              QString::fromUtf8("Login jest za długi (maks. 47 znaków)"));
    EXPECT_FALSE(store.AddUser("Ewa", c.login, "sekret", 1, kFarFuture));
    EXPECT_EQ(store.Count(), 0) << "nothing written";
  }

  // Changed by the administrator to a login too long: refused, the record stays as it was.
  ASSERT_TRUE(store.AddUser("Jan", "jan", "sekret", 1, kFarFuture));
  TUserRecord record;
  ASSERT_TRUE(store.ReadUser(0, &record));
  TUserRecord changed = record;
  // 48 letters give 64 characters, which fit the field but leave no room for the lock mark. The
  // limit therefore holds for administrators too, and one letter less is accepted below.
  changed.Login = B64(QString(48, QChar('e')));
  EXPECT_FALSE(store.ReplaceUser(0, changed, 2 | kAdministratorBits));
  ASSERT_TRUE(store.ReadUser(0, &record));
  EXPECT_EQ(record.LoginText(), "jan");
  changed.Login = B64(QString(47, QChar('e')));
  EXPECT_TRUE(store.ReplaceUser(0, changed, 2 | kAdministratorBits));
}

// A record written before such logins were refused cannot take the lock mark without losing a
// character: the lock is refused and the record stays as it is.
TEST_F(UserStore, StoredLoginFillingItsFieldIsNotLocked) {  // #12
  ASSERT_TRUE(store.AddUser("Ewa", "ewa", "sekret", 1, kFarFuture));
  TUserRecord record;
  ASSERT_TRUE(store.ReadUser(0, &record));
  record.Login = B64(QString(48, QChar('f')));
  // The record is written directly because ReplaceUser refuses such a login. ReadWrite does not
  // truncate, and writing starts at byte 0, so record 0 is overwritten in place. The seal in the
  // registry store still belongs to "ewa", so the test looks at locking and not at logging in.
  QFile file(TUserStore::Path());
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.write(PackUserRecord(record));
  file.close();
  EXPECT_FALSE(store.LockUser(0));
  ASSERT_TRUE(store.ReadUser(0, &record));
  EXPECT_EQ(record.LoginText(), QString(48, QChar('f')));
  EXPECT_FALSE(record.Locked());
}

// Password verifiers and the login log are for the station's user alone, as the registry store
// is: created so, and an older file readable by others narrowed at the next write.
TEST_F(UserStore, AccountAndLoginFilesAreReadableByTheOwnerOnly) {  // #12
  auto mode = [](const QString& path) {
    struct stat st {};
    // An ASSERT cannot be used in a lambda that returns a value. If stat fails, the zeroed
    // structure gives mode 0, which also fails the comparison with 0600.
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
  };
  const mode_t oldMask = ::umask(0);  // nothing taken away by the mask: the station decides
  ASSERT_TRUE(store.AddUser("Ewa", "ewa", "sekret", 1, kFarFuture));
  EXPECT_EQ(mode(TUserStore::Path()), 0600u);

  ::chmod(QFile::encodeName(TUserStore::Path()).constData(), 0644);
  ASSERT_TRUE(store.LockUser(0));
  EXPECT_EQ(mode(TUserStore::Path()), 0600u) << "narrowed by the next write";
  store.ResetUserStore();
  EXPECT_EQ(mode(TUserStore::Path()), 0600u);
  // With the old file gone, the reset cannot inherit its mode and has to set 0600 on a new one.
  QFile::remove(TUserStore::Path());
  store.ResetUserStore();
  EXPECT_EQ(mode(TUserStore::Path()), 0600u) << "created anew by the reset";
  ::umask(oldMask);
}

TEST_F(UserStore, StoredChecksumIsTheWholeFilesAfterEveryWrite) {  // #12
  StoreAllChecksums();  // as the first run leaves them
  const QString names[] = {"Ewa", "Jan", "Olga"};
  for (const QString& name : names)
    ASSERT_TRUE(store.AddUser(name, name.toLower(), "haslo", 1, kFarFuture));
  ASSERT_TRUE(store.LockUser(1));
  // The first round looks at the file as the three additions and the lock left it; the next two
  // each make one more kind of write before comparing.
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    if (step == 1) {
      ASSERT_TRUE(store.UnlockUser(1));
    }
    if (step == 2) {
      ASSERT_TRUE(store.ChangePassword(2, "haslo", "nowe", 1));
    }
    // The expected text is computed by the test's own CRC from the whole file, not by
    // VerifyChecksum, so a mistake shared by storing and verifying would still show.
    EXPECT_EQ(TRegistryStore().ReadString("SOFTWARE\\KVR Scopera\\DAT", "VUZDUkM"),
              testing::StoredCrcText(home.ReadFile("data.dsu")));
  }
  // An event here would mean that some write found the file differing from the checksum the write
  // before it had stored.
  EXPECT_EQ(ReadEventHistory().size(), 0);
}

TEST(PasswordVerifier, SaltedAndCompact) {
  const QString a = MakePasswordVerifier("haslo");
  const QString b = MakePasswordVerifier("haslo");
  EXPECT_NE(a, b) << "each verifier has its own salt";
  // A verifier is 52 bytes: 17 groups of three give 68 characters and the last byte 2 more. The 70
  // fit easily into the password field of 128.
  EXPECT_EQ(a.size(), 70);
  EXPECT_TRUE(PasswordAccepted(a, "haslo"));
  EXPECT_TRUE(PasswordAccepted(b, "haslo"));
  EXPECT_FALSE(PasswordAccepted(a, "hasla"));
  EXPECT_FALSE(IsPasswordVerifier(B64("haslo")));
  EXPECT_TRUE(PasswordAccepted(B64(QString::fromUtf8("żółw")), QString::fromUtf8("żółw")));
  EXPECT_FALSE(PasswordAccepted(B64("haslo"), "hasl"));
}

// A verifier edited to ask for hours of hashing or gigabytes of memory is refused at once; one
// edited to another cost within those bounds is refused too, its hash being of the stored cost.
TEST(PasswordVerifier, EditedSettingsAreRefused) {
  // Byte 2 holds the number of passes, byte 3 the memory as a power of two in KiB. This one starts
  // at 2 and 16, so the edits ask for instance for 255 passes, for 2^22 KiB = 4 GiB, or for one
  // step to either side of the real cost.
  const QByteArray good = BytesFromB64(MakePasswordVerifier("haslo"));
  const struct {
    int byte, value;
  } edits[] = {{2, 255}, {2, 0}, {3, 22}, {3, 32}, {2, 1}, {2, 3}, {3, 15}, {3, 17}};
  for (const auto& e : edits) {
    SCOPED_TRACE(::testing::Message() << "byte " << e.byte << " = " << e.value);
    // A fresh copy for every edit, so that exactly one byte differs from the good verifier.
    QByteArray edited = good;
    edited[e.byte] = char(e.value);
    const QString field = B64Bytes(edited);
    // The edited field must still count as a verifier; otherwise it would be compared as an older
    // B64 password and refused for the wrong reason.
    ASSERT_TRUE(IsPasswordVerifier(field));
    EXPECT_FALSE(PasswordAccepted(field, "haslo"));
  }
}

// The stored record names what its verifier cost, and the hash is of that cost: two passes over
// 64 MiB (2^16 KiB) for every account the station makes, whatever a fixture used before.
TEST(PasswordVerifier, StoredRecordCostsTwoPassesOver64MiB) {
  testing::TempHome home;
  TUserStore store;
  const auto costBytes = [&](int index) {
    TUserRecord record;
    EXPECT_TRUE(store.ReadUser(index, &record));
    const QByteArray bytes = BytesFromB64(record.Password);
    EXPECT_EQ(bytes.size(), 52);
    // EXPECT does not stop the lambda, so a short field has to be caught before bytes 2 and 3 are
    // read. The pair of -1 matches no expected cost.
    if (bytes.size() < 4) return std::pair{-1, -1};
    return std::pair{int(uchar(bytes[2])), int(uchar(bytes[3]))};
  };
  {
    // The cheap setting lasts until the end of this block; the accounts made after it must be back
    // at the full cost.
    testing::CheapPasswordVerifiers cheap;
    ASSERT_TRUE(store.AddUser("Tani", "tani", "haslo1", 1, kFarFuture));
    EXPECT_EQ(costBytes(0), (std::pair{1, 3})) << "a fixture's account: one pass over 8 KiB";
    EXPECT_TRUE(store.Authenticate("tani", "haslo1"));
  }
  ASSERT_TRUE(store.AddUser("Jan", "jan", "haslo2", 1, kFarFuture));
  EXPECT_EQ(costBytes(1), (std::pair{2, 16}));
  // The old password is checked at the cost named in its own verifier, one pass over 8 KiB,
  // although the cheap setting is gone. The new verifier is then made at the full cost.
  ASSERT_TRUE(store.ChangePassword(0, "haslo1", "nowe1", 1));
  EXPECT_EQ(costBytes(0), (std::pair{2, 16})) << "a changed password gets the station's cost";
  EXPECT_TRUE(store.Authenticate("jan", "haslo2"));
  EXPECT_TRUE(store.Authenticate("tani", "nowe1"));
}

}  // namespace
}  // namespace scopera
