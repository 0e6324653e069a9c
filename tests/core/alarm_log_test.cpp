/*
 * Drives TAlarmLog and compares what it leaves behind byte for byte: the readable Alarm.log, the
 * binary data.dsh with 32-byte records, the CRC-32 text stored for either file, and the event
 * history. Most tests build a Station, append alarm or reset records for its device and read the
 * files back. An alarm first compares both files with their stored checksums and records a
 * mismatch as an event, while a reset skips that comparison; after a successful write the stored
 * checksum covers the new content. Tests that change a file by hand therefore depend on whether
 * its checksum is stored again afterwards. Two tests use a LinkRig instead, to reach the
 * controller and its log.
 */
#include "alarms/alarm_log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include "core/crc_oracle.h"
#include "devices/device.h"
#include "integrity/checksums.h"
#include "integrity/event_history.h"
#include "link/controller.h"
#include "platform/message_pump.h"
#include "platform/registry_store.h"
#include "support/fakes.h"
#include "support/link_rig.h"
#include "support/temp_home.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::FakeSession;
using testing::LocaleGuard;
using testing::Polish;
using testing::StoredCrcText;
using testing::TempHome;

const char kChecksumKey[] = "SOFTWARE\\KVR Scopera\\DAT";
// Value names and contents are base64 without the closing "=" signs: the 7 characters of SAHFCRC
// give 10 characters here, not 12.
const char kAlarmLogName[] = "QUhGQ1JD";   // B64 of "AHFCRC"
const char kHistoryName[] = "U0FIRkNSQw";  // B64 of "SAHFCRC"
// The CRC-32 of no bytes is 0, so this stands for an empty file as well as a missing one.
const char kZeroCrc[] = "MDAwMDAwMDA";     // B64 of "00000000"

// 2026-12-15 is day 46371: 2017-01-01 is 42736, nine years with two leap days later comes
// 2026-01-01 (46023), and December 1st is 334 days after that.
constexpr TDateTime kDay = 46371.0;
// A TDateTime counts days, with the time of day as the fraction: 50709 s / 86400 = 0.5869.
constexpr TDateTime kWhen = kDay + (14 * 3600 + 5 * 60 + 9) / 86400.0;  // 14:05:09

// An expected data.dsh record, little-endian, put together field by field.
class Record {
 public:
  Record& F64(double v) { return Raw(&v, 8); }
  Record& I32(int32_t v) { return Raw(&v, 4); }
  Record& U32(uint32_t v) { return Raw(&v, 4); }
  Record& I16(int16_t v) { return Raw(&v, 2); }
  // For the zero bytes and flags, and for negative fields spelled out: -1 in 16 bits is FF FF.
  Record& Bytes(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) bytes_.append(char(b));
    return *this;
  }
  // Lets a finished chain be compared with file content or joined to another record directly.
  operator QByteArray() const { return bytes_; }

 private:
  Record& Raw(const void* v, int n) {
    // Written out byte by byte from the low end, so the test does not rest on the host order.
    uint64_t x = 0;
    // n may be at most 8, the size of x.
    std::memcpy(&x, v, size_t(n));
    for (int i = 0; i < n; ++i) bytes_.append(char(x >> (8 * i)));
    return *this;
  }
  QByteArray bytes_;
};

// A fresh installation with one device and a logged-in user, its clock fixed at kWhen. Like the
// start-up on a fresh installation, it stores the checksums of the two files (missing: 0).
struct Station {
  // With false no checksum is stored at all, which differs from a stored checksum of 0: the first
  // alarm then finds a mismatch although both files are missing.
  explicit Station(bool startUpChecksums = true) {
    session.UserIndex = 3;
    session.UserName = "Jan Kowalski";
    device.Name = "Hala 1";
    device.Model = 23;
    device.IdVersion = 10;
    device.Version = 31;  // from the tree file; the identification wins
    device.Connected = true;
    // The top bit is set so that a signed conversion would show: the text has to read 2147483648,
    // not a negative number.
    device.Sample.AlarmWord = 0x80000000u;
    // The clock reads the member at the time of the call, so a test moves time by assigning it. It
    // holds this, so a Station must stay where it was built.
    log.Clock = [this] { return time; };
    if (startUpChecksums) {
      StoreChecksum("AHFCRC", AlarmLogPath());
      StoreChecksum("SAHFCRC", HistoryPath());
    }
  }
  QString AlarmLogPath() const { return home.Path("Alarm.log"); }
  QString HistoryPath() const { return home.Path("data.dsh"); }
  QByteArray AlarmLog() const { return home.ReadFile("Alarm.log"); }
  QByteArray History() const { return home.ReadFile("data.dsh"); }
  // Opens the store anew on each call and gives the encoded text as it stands, to be compared with
  // StoredCrcText or kZeroCrc.
  QString Stored(const char* name) const {
    return TRegistryStore(home.RegistryPath()).ReadString(kChecksumKey, name);
  }
  // Drops the first tab-separated field of each line and keeps the rest, which is the part the
  // tests compare.
  QStringList Events() const {
    QStringList texts;
    for (const QString& line : ReadEventHistory()) texts.append(line.section('\t', 1));
    return texts;
  }
  QString Invalid(const QString& path) const { return "Niepoprawny plik :" + path; }

  // Members are built in this order and destroyed in reverse. The session has to come before the
  // log, which is given its address, and the home folder outlives both.
  TempHome home;
  LocaleGuard locale{Polish()};
  FakeSession session;
  TKVRDevice device{5, nullptr};
  TAlarmLog log{&session};
  TDateTime time = kWhen;
};

// The blocks the station writes for the station's device above, in code page 1250
// (ż 0xBF, ł 0xB3, ą 0xB9, ę 0xEA).
const QByteArray kAlarmBlock =
    "15.12.2026 14:05:09\r\n"
    "\tU\xBFytkownik:\tJan Kowalski\r\n"
    "\tRegulator:\tHala 1\r\n"
    "\tModel:\t\t23\r\n"
    "\tWersja:\t\t10\r\n"
    "\tAdres:\t\t5\r\n"
    "\tPod\xB3\xB9"
    "czony:Tak\r\n"
    "\tKod alarmu:\t2147483648\r\n";
// One second after the alarm block. Model, version and address are followed by one tab here, by
// two in the alarm block. The literals are split after some escapes because a hex escape takes in
// any hex digit that follows: "\xEAc" would be read as one character.
const QByteArray kResetBlock =
    "15.12.2026 14:05:10 R\xEA"
    "czne wywo\xB3"
    "anie procedury resetu\r\n"
    "\tU\xBFytkownik:\tJan Kowalski\r\n"
    "\tRegulator:\tHala 1\r\n"
    "\tModel:\t23\r\n"
    "\tWersja:\t10\r\n"
    "\tAdres:\t5\r\n"
    "\tZresetuj kod alarmu:\t2147483648\r\n"
    "\tKod resetu:\t513\r\n";
// Offsets within the 32 bytes: time 0, user index 8, address 12, version 14, model 16, two zero
// bytes at 18, code 20, reset flag 24, connected flag 25, zeros from 26 to the end. Later tests
// pick single bytes out of the file by these offsets.
const QByteArray kAlarmRecord = Record()
                                    .F64(kWhen)
                                    .I32(3)
                                    .I16(5)
                                    .I16(10)
                                    .I16(23)
                                    .Bytes({0, 0})
                                    .U32(0x80000000u)
                                    .Bytes({0, 1, 0, 0, 0, 0, 0, 0});

TEST(AlarmLog, AlarmEventWritesTheTextBlockAndTheRecord) {
  struct Case {
    const char* name;
    std::function<void(Station&)> setUp;
    QByteArray text;
    QByteArray record;
  };
  const Case cases[] = {
      {"answering, top alarm bit set", [](Station&) {}, kAlarmBlock, kAlarmRecord},
      {"unanswered poll of a device not yet identified, nobody logged in",
       [](Station& s) {
         // With nobody logged in the index is -1, stored as four FF bytes, and the name line stays
         // but ends after its tab. Model and version are written as -1 too, in the text and in the
         // record.
         s.session.UserIndex = -1;
         s.session.UserName.clear();
         s.device.Name = "Sterownik KVR";
         s.device.Model = -1;
         s.device.IdVersion = -1;
         s.device.Version = -1;
         s.device.Address = 247;
         s.device.Connected = false;
         // 0x201 is 513 in the text; the record holds it as 01 02 00 00.
         s.device.Sample.AlarmWord = 0x201;
       },
       "15.12.2026 14:05:09\r\n"
       "\tU\xBFytkownik:\t\r\n"
       "\tRegulator:\tSterownik KVR\r\n"
       "\tModel:\t\t-1\r\n"
       "\tWersja:\t\t-1\r\n"
       "\tAdres:\t\t247\r\n"
       "\tPod\xB3\xB9"
       "czony:Nie\r\n"
       "\tKod alarmu:\t513\r\n",
       Record()
           .F64(kWhen)
           .Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xF7, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0})
           .U32(0x201)
           .Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
      {"Polish names, alarm gone",
       [](Station& s) {
         s.session.UserIndex = 0;
         s.session.UserName = QString::fromUtf8("Łukasz");
         s.device.Name = QString::fromUtf8("Wentylator wyciągu");
         s.device.Model = 110;
         // Without an identified version the one from the tree file is used, here 12 (0x0C). In
         // the first case the identified 10 wins over 31.
         s.device.IdVersion = -1;
         s.device.Version = 12;
         s.device.Address = 2;
         // An alarm that has gone is an event like any other: a full block and a full record with
         // code 0.
         s.device.Sample.AlarmWord = 0;
       },
       "15.12.2026 14:05:09\r\n"
       "\tU\xBFytkownik:\t\xA3ukasz\r\n"
       "\tRegulator:\tWentylator wyci\xB9gu\r\n"
       "\tModel:\t\t110\r\n"
       "\tWersja:\t\t12\r\n"
       "\tAdres:\t\t2\r\n"
       "\tPod\xB3\xB9"
       "czony:Tak\r\n"
       "\tKod alarmu:\t0\r\n",
       Record()
           .F64(kWhen)
           .I32(0)
           .Bytes({0x02, 0x00, 0x0C, 0x00, 0x6E, 0x00, 0, 0})
           .U32(0)
           .Bytes({0, 1, 0, 0, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Station s;
    // Changes the station after its start-up checksums are stored and before the first record is
    // written.
    c.setUp(s);
    EXPECT_TRUE(s.log.AppendAlarmRecord(s.device));
    EXPECT_EQ(s.AlarmLog(), c.text);
    EXPECT_EQ(s.History(), c.record);
    EXPECT_EQ(s.Stored(kAlarmLogName), StoredCrcText(c.text));
    EXPECT_EQ(s.Stored(kHistoryName), StoredCrcText(c.record));
    EXPECT_TRUE(s.Events().isEmpty()) << "the checksums of the missing files matched";
  }
}

// The time is left out when the fraction of the day is exactly 0, not when it would print as
// 00:00:00: one millisecond past midnight already shows the time. Alarm and reset lines follow the
// same rule.
TEST(AlarmLog, DateLineLeavesOutTheTimeOnlyAtExactMidnight) {
  struct Case {
    TDateTime time;
    const char* alarmLine;
    const char* resetLine;
  };
  const Case cases[] = {
      {kDay, "15.12.2026", "15.12.2026 R\xEA"},
      {kDay + 1 / 86400000.0, "15.12.2026 00:00:00", "15.12.2026 00:00:00 R\xEA"},
      {kDay + 1 - 1 / 86400.0, "15.12.2026 23:59:59", "15.12.2026 23:59:59 R\xEA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alarmLine);
    Station s;
    s.time = c.time;
    s.log.AppendAlarmRecord(s.device);
    s.log.AppendResetRecord(s.device, 1);
    const QList<QByteArray> lines = s.AlarmLog().split('\n');
    // Eight lines of alarm, eight of reset, and an empty piece after the last line end. The
    // reset's date line is therefore lines[8].
    ASSERT_EQ(lines.size(), 17);
    // Splitting at the line feed leaves the carriage return on the line.
    EXPECT_EQ(lines[0], QByteArray(c.alarmLine) + "\r");
    EXPECT_TRUE(lines[8].startsWith(QByteArray(c.resetLine) + "czne wywo\xB3"
                                                              "anie"))
        << lines[8].toStdString();
  }
}

// Both files grow at the end, and the earlier record stays byte for byte. The reset record takes
// its code from the argument, 0x201, though the device still holds alarm word 0x80000000, and sets
// the flag at offset 24.
TEST(AlarmLog, ResetIsAppendedAfterTheRecordsWithoutAskingForThePassword) {
  Station s;
  ASSERT_TRUE(s.log.AppendAlarmRecord(s.device));
  s.time = kWhen + 1 / 86400.0;
  s.log.AppendResetRecord(s.device, 0x201);

  EXPECT_EQ(s.AlarmLog(), kAlarmBlock + kResetBlock);
  const QByteArray reset = Record()
                               .F64(kWhen + 1 / 86400.0)
                               .I32(3)
                               .I16(5)
                               .I16(10)
                               .I16(23)
                               .Bytes({0, 0})
                               .Bytes({0x01, 0x02, 0x00, 0x00})  // the code, not the alarm word
                               .Bytes({1, 1, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(s.History(), kAlarmRecord + reset);
  EXPECT_EQ(s.Stored(kAlarmLogName), StoredCrcText(kAlarmBlock + kResetBlock));
  EXPECT_EQ(s.Stored(kHistoryName), StoredCrcText(kAlarmRecord + reset));
  EXPECT_EQ(s.session.Confirmations, 0) << "the caller confirms the password before";
}

// Both files are edited without storing new checksums. An alarm notices and records the two
// mismatches, Alarm.log first; a reset writes without comparing, so its new checksums cover the
// edits and no event tells of them.
TEST(AlarmLog, OutsideChangesAreRecordedBeforeAnAlarmButNotBeforeAReset) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "alarm");
    Station s;
    ASSERT_TRUE(s.log.AppendAlarmRecord(s.device));
    s.home.WriteFile("Alarm.log", s.AlarmLog() + "edited\r\n");
    // A whole record of zeros, so the file stays a multiple of 32 bytes and the new record goes
    // after it: 3 * 32 = 96. A shorter addition would be overwritten as a torn tail.
    s.home.WriteFile("data.dsh", s.History() + QByteArray(32, '\0'));
    if (reset)
      s.log.AppendResetRecord(s.device, 7);
    else
      s.log.AppendAlarmRecord(s.device);
    EXPECT_EQ(s.Events(),
              reset ? QStringList()
                    : QStringList({s.Invalid(s.AlarmLogPath()), s.Invalid(s.HistoryPath())}));
    // The writing went on, and the new checksums cover the edited files.
    EXPECT_TRUE(s.AlarmLog().contains("edited\r\n"));
    EXPECT_EQ(s.History().size(), 96);
    EXPECT_EQ(s.Stored(kAlarmLogName), StoredCrcText(s.AlarmLog()));
    EXPECT_EQ(s.Stored(kHistoryName), StoredCrcText(s.History()));
  }
}

// A value that was never stored does not count as 0. The mismatch is recorded for both files, yet
// it does not stop the write, and the contents are the same as after a normal start.
TEST(AlarmLog, FirstEventWithoutStoredChecksumsIsRecordedAndWritten) {
  Station s(false);
  ASSERT_TRUE(s.log.AppendAlarmRecord(s.device));
  EXPECT_EQ(s.Events(), QStringList({s.Invalid(s.AlarmLogPath()), s.Invalid(s.HistoryPath())}));
  EXPECT_EQ(s.AlarmLog(), kAlarmBlock);
  EXPECT_EQ(s.History(), kAlarmRecord);
}

TEST(AlarmLog, LogOptionOffChangesOnlyTheHistory) {
  Station s;
  ASSERT_TRUE(s.log.AppendAlarmRecord(s.device));
  // An outside edit of Alarm.log: were it compared, it would be recorded.
  const QByteArray edited = s.AlarmLog() + "edited\r\n";
  s.home.WriteFile("Alarm.log", edited);
  // Taken after the edit, so this is the checksum of the unedited log and no longer fits the file.
  const QString alarmLogCrc = s.Stored(kAlarmLogName);

  // With the option off Alarm.log is neither written nor compared, and its stored checksum stays
  // stale. The history goes on for alarms and resets alike.
  s.log.AlarmLogEnabled = false;
  EXPECT_TRUE(s.log.AppendAlarmRecord(s.device));
  s.log.AppendResetRecord(s.device, 0x201);

  EXPECT_EQ(s.AlarmLog(), edited);
  EXPECT_EQ(s.Stored(kAlarmLogName), alarmLogCrc);
  EXPECT_TRUE(s.Events().isEmpty());
  ASSERT_EQ(s.History().size(), 96);
  // The clock stands still, so the two alarm records are identical.
  EXPECT_EQ(s.History().left(64), kAlarmRecord + kAlarmRecord);
  // Reset flag of the third record, which starts at 64.
  EXPECT_EQ(s.History()[64 + 24], '\1');
  EXPECT_EQ(s.Stored(kHistoryName), StoredCrcText(s.History()));
}

// The file holds 40 bytes, one record and 8 left over. The new record goes to offset 32, the last
// whole-record boundary, and the file ends at 64 with no trace of the tail. Appending at 40 would
// put this record and later ones out of step for a reader that counts in 32s.
TEST(AlarmLog, TornTailIsWrittenOver) {
  Station s;
  s.home.WriteFile("data.dsh", kAlarmRecord + QByteArray("12345678"));
  // Makes the torn file agree with its checksum, so that the tail is the one thing unusual about
  // it.
  StoreChecksum("SAHFCRC", s.HistoryPath());
  ASSERT_TRUE(s.log.AppendAlarmRecord(s.device));
  EXPECT_EQ(s.History(), kAlarmRecord + kAlarmRecord);
}

// The file is emptied, not deleted, and its checksum becomes that of no bytes. The clearing itself
// leaves one event with the path, and since file and checksum agreed before, no mismatch is
// recorded beside it.
TEST(AlarmLog, ClearEmptiesTheHistoryAndRecordsIt) {
  Station s;
  ASSERT_TRUE(s.log.AppendAlarmRecord(s.device));
  s.log.AppendResetRecord(s.device, 1);
  const QByteArray alarmLog = s.AlarmLog();

  EXPECT_TRUE(s.log.ClearAlarmHistory());
  EXPECT_TRUE(QFileInfo::exists(s.HistoryPath()));
  EXPECT_EQ(s.History(), QByteArray());
  EXPECT_EQ(s.Stored(kHistoryName), kZeroCrc);
  EXPECT_EQ(s.Events(), QStringList({QString::fromUtf8("Pliki historii został wyczyszczony: ") +
                                     s.HistoryPath()}));
  EXPECT_EQ(s.AlarmLog(), alarmLog) << "Alarm.log is not the history";
  EXPECT_TRUE(TAlarmLog::ReadAlarmHistory().empty());
}

TEST(AlarmLog, ClearWithoutAHistoryFileRecordsOnlyADifference) {
  struct Case {
    const char* name;
    bool storedForOldFile;
  };
  // In both cases data.dsh is missing when the clearing starts. In the first the stored checksum
  // is 0 and fits; in the second it still belongs to a deleted file, and that difference is the
  // one event.
  for (const Case& c : {Case{"checksum of no file", false}, Case{"checksum of a file", true}}) {
    SCOPED_TRACE(c.name);
    Station s;
    if (c.storedForOldFile) {
      s.home.WriteFile("data.dsh", kAlarmRecord);
      StoreChecksum("SAHFCRC", s.HistoryPath());
      QFile::remove(s.HistoryPath());
    }
    const QString stored = s.Stored(kHistoryName);
    EXPECT_TRUE(s.log.ClearAlarmHistory());
    EXPECT_FALSE(QFileInfo::exists(s.HistoryPath())) << "no file left behind";
    // With nothing to clear the stored value is left alone, even where it does not fit, and no
    // clearing is recorded.
    EXPECT_EQ(s.Stored(kHistoryName), stored);
    EXPECT_EQ(s.Events(),
              c.storedForOldFile ? QStringList({s.Invalid(s.HistoryPath())}) : QStringList());
  }
}

// The two files are written independently: a failure of one makes AppendAlarmRecord return false
// but does not keep the other from being written. The blocked file keeps its old checksum, because
// a new one would vouch for content that never reached the disk.
TEST(AlarmLog, FailedWriteKeepsTheOldChecksumAndTheOtherFileIsWritten) {
  struct Case {
    const char* blocked;  // a folder stands where this file should be
    const char* blockedName;
    const char* writtenName;
  };
  const Case cases[] = {{"Alarm.log", kAlarmLogName, kHistoryName},
                        {"data.dsh", kHistoryName, kAlarmLogName}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    Station s;
    // A folder of that name cannot be opened for writing even by root, whom file permissions would
    // not stop.
    ASSERT_TRUE(QDir().mkpath(s.home.Path(c.blocked)));
    const QString before = s.Stored(c.blockedName);
    EXPECT_FALSE(s.log.AppendAlarmRecord(s.device));
    s.log.AppendResetRecord(s.device, 1);
    EXPECT_EQ(s.Stored(c.blockedName), before);
    const QString written = QString(c.blocked) == "Alarm.log" ? "data.dsh" : "Alarm.log";
    const QByteArray bytes = s.home.ReadFile(written);
    EXPECT_FALSE(bytes.isEmpty());
    // Covers the alarm and the reset, both of which reached the file that was not blocked.
    EXPECT_EQ(s.Stored(c.writtenName), StoredCrcText(bytes));
  }
}

TEST(AlarmLog, ReadAlarmLogGivesTheWholeTextWithoutAnyCheck) {
  Station s;
  QString text = "untouched";
  EXPECT_EQ(TAlarmLog::ReadAlarmLog(&text), TAlarmLog::TLogRead::Missing) << "no Alarm.log";

  // An empty file is Read with empty text, which sets it apart from Missing.
  s.home.WriteFile("Alarm.log", "");
  EXPECT_EQ(TAlarmLog::ReadAlarmLog(&text), TAlarmLog::TLogRead::Read);
  EXPECT_EQ(text, "");

  ASSERT_TRUE(s.log.AppendAlarmRecord(s.device));
  // An edit from outside in the file's own code page. It has to come back decoded like the rest,
  // with the line ends kept.
  s.home.WriteFile("Alarm.log", s.AlarmLog() +
                                    "\tdopisane r\xEA"
                                    "cznie\r\n");
  EXPECT_EQ(TAlarmLog::ReadAlarmLog(&text), TAlarmLog::TLogRead::Read);
  EXPECT_EQ(text, QString::fromUtf8("15.12.2026 14:05:09\r\n"
                                    "\tUżytkownik:\tJan Kowalski\r\n"
                                    "\tRegulator:\tHala 1\r\n"
                                    "\tModel:\t\t23\r\n"
                                    "\tWersja:\t\t10\r\n"
                                    "\tAdres:\t\t5\r\n"
                                    "\tPodłączony:Tak\r\n"
                                    "\tKod alarmu:\t2147483648\r\n"
                                    "\tdopisane ręcznie\r\n"));
  EXPECT_TRUE(s.Events().isEmpty()) << "showing the log compares no checksum";
}

// A folder in place of the file exists but cannot be read. The result is Unreadable with a reason
// in error, and the caller's text is left as it was.
TEST(AlarmLog, AlarmLogThatCannotBeReadIsNotCalledMissing) {  // #12
  Station s;
  ASSERT_TRUE(QDir().mkpath(s.AlarmLogPath()));  // a folder where the file should be
  QString text = "untouched", error;
  EXPECT_EQ(TAlarmLog::ReadAlarmLog(&text, &error), TAlarmLog::TLogRead::Unreadable);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(text, "untouched");
}

// The stored values stay the CRC-32 of the whole files through a run of records, an edit from
// outside (an event, as always) and files replaced behind the station's back.
TEST(AlarmLog, StoredChecksumsAreThoseOfTheWholeFilesAfterEveryRecord) {  // #12
  Station s;
  // Compares with a CRC computed over the whole file as read back, so a stored value that was
  // carried on from record to record would be caught as soon as it drifts.
  auto checkBoth = [&] {
    EXPECT_EQ(s.Stored(kAlarmLogName), StoredCrcText(s.AlarmLog()));
    EXPECT_EQ(s.Stored(kHistoryName), StoredCrcText(s.History()));
  };
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    s.device.Sample.AlarmWord = uint32_t(i);
    // Rounds 3, 7 and 11 are resets and the other nine alarms, so both kinds of write follow one
    // another in either order.
    if (i % 4 == 3)
      s.log.AppendResetRecord(s.device, uint32_t(i));
    else
      ASSERT_TRUE(s.log.AppendAlarmRecord(s.device));
    checkBoth();
  }
  EXPECT_TRUE(s.Events().isEmpty());
  EXPECT_EQ(s.History().size(), 12 * 32);

  // Edited in place, keeping its size; the history replaced by a copy with one record changed.
  QByteArray log = s.AlarmLog();
  // The date's first digit turns from 1 into 9. With the size unchanged, a comparison of sizes
  // would miss the edit.
  log[0] = '9';
  QFile edited(s.AlarmLogPath());
  // ReadWrite does not truncate: the same file is overwritten from its start, and as the new bytes
  // are equally many, nothing old is left behind.
  ASSERT_TRUE(edited.open(QIODevice::ReadWrite));
  edited.write(log);
  edited.close();
  QByteArray history = s.History();
  // Low byte of the first record's code, which was 0.
  history[20] = '\x55';
  s.home.WriteFile("replacement", history);
  // The rename puts a different file of equal size under the old name. A handle still open on the
  // old one would go on showing the old content.
  ASSERT_EQ(::rename(QFile::encodeName(s.home.Path("replacement")).constData(),
                     QFile::encodeName(s.HistoryPath()).constData()),
            0);
  ASSERT_TRUE(s.log.AppendAlarmRecord(s.device));
  // Neither edit changed a size, yet both are found. The new checksums then cover the edited
  // files, which is why the next alarm adds no event.
  EXPECT_EQ(s.Events(), QStringList({s.Invalid(s.AlarmLogPath()), s.Invalid(s.HistoryPath())}));
  EXPECT_TRUE(s.AlarmLog().startsWith('9'));
  checkBoth();
  ASSERT_TRUE(s.log.AppendAlarmRecord(s.device));
  EXPECT_EQ(s.Events().size(), 2) << "covered from then on";
  checkBoth();
}

// A reset record the disk refuses is told in the controller log, with the file and the reason,
// as refused alarm records are.
TEST(AlarmLog, RefusedResetRecordIsLogged) {  // #12
  testing::LinkRig rig;
  LocaleGuard locale(Polish());
  TAlarmLog log(&rig.Session);
  // Unlike a Station's device this one has a controller, and the refused record is expected in
  // that controller's log.
  TKVRDevice device(9, rig.Controller.get());
  for (const char* name : {"Alarm.log", "data.dsh"})
    ASSERT_TRUE(QDir().mkpath(rig.Home.Path(name)));  // folders where the files should be
  // Both files are tried although the first fails, so the log names both, each with its own path.
  log.AppendResetRecord(device, 0x0102);
  const QString text = rig.ErrorLog.Text();
  EXPECT_TRUE(text.contains("Alarm reset record not written to " + TAlarmLog::AlarmLogPath() +
                            ": Is a directory"))
      << text.toStdString();
  EXPECT_TRUE(text.contains("Alarm reset record not written to " +
                            TAlarmLog::AlarmHistoryPath() + ": Is a directory"))
      << text.toStdString();

  // With the folders gone the same call succeeds. The log is cleared first, so that whatever it
  // holds afterwards comes from this second call.
  QDir(rig.Home.Path("Alarm.log")).removeRecursively();
  QDir(rig.Home.Path("data.dsh")).removeRecursively();
  rig.ErrorLog.Parts.clear();
  log.AppendResetRecord(device, 0x0102);
  EXPECT_TRUE(rig.ErrorLog.Text().isEmpty()) << "written: nothing to tell";
  EXPECT_EQ(rig.Home.ReadFile("data.dsh").size(), 32);
}

TEST(AlarmLog, ReadAlarmHistoryGivesWholeRecordsAfterTheCheck) {
  Station s;
  // Shows that the model is read back as a signed number; the code 0xFFFFFFFF below has to stay
  // unsigned.
  s.device.Model = -1;
  ASSERT_TRUE(s.log.AppendAlarmRecord(s.device));
  s.log.AppendResetRecord(s.device, 0xFFFFFFFFu);
  // 64 + 5 bytes: the reader gives the two whole records and leaves out the rest. The checksum is
  // not stored again, so the addition also counts as a change from outside.
  s.home.WriteFile("data.dsh", s.History() + "12345");  // a torn tail from outside

  // Reading compares but does not store, so the second view finds the same mismatch and the event
  // count equals the number of views.
  for (int view = 1; view <= 2; ++view) {
    SCOPED_TRACE(view);
    const std::vector<TAlarmHistoryRecord> records = TAlarmLog::ReadAlarmHistory();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Time, kWhen);
    EXPECT_EQ(records[0].UserIndex, 3);
    EXPECT_EQ(records[0].Address, 5);
    EXPECT_EQ(records[0].Version, 10);
    EXPECT_EQ(records[0].Model, -1);
    EXPECT_EQ(records[0].Code, 0x80000000u);
    EXPECT_EQ(records[0].Reset, 0);
    EXPECT_EQ(records[0].Connected, 1);
    EXPECT_EQ(records[1].Code, 0xFFFFFFFFu);
    EXPECT_EQ(records[1].Reset, 1);
    // Every view records the difference again: it stores no checksum.
    const QStringList events = s.Events();
    ASSERT_EQ(events.size(), view);
    EXPECT_EQ(events.last(), s.Invalid(s.HistoryPath()));
  }
}

// Follows a reset from the controller to the history file. It is requested while the controller is
// not yet connected, so it waits, and the record is written after the device has answered on the
// bus, not at the request.
TEST(AlarmLog, ControllerResetReachesTheHistory) {
  testing::LinkRig rig;
  LocaleGuard locale(Polish());
  TAlarmLog log(&rig.Session);
  rig.Controller->AlarmRecords = &log;
  rig.Session.Rights = 2;
  rig.Session.UserIndex = 1;
  TKVRDevice* device = rig.Controller->AddDevice(9);
  device->Model = 23;
  device->Sample.AlarmWord = 0x10;
  rig.Controller->ResetAlarms(device, 0x0102);
  EXPECT_TRUE(rig.Home.ReadFile("data.dsh").isEmpty()) << "recorded once the controller took it";
  rig.Bus.Add(9, 23, 10);
  rig.Controller->Connect();
  // The reset completes in the message loop, so the test pumps messages until a whole record is
  // there, for 10 s at most.
  ASSERT_TRUE(PumpUntil([&] { return rig.Home.ReadFile("data.dsh").size() >= 32; }, 10000));
  const QByteArray history = rig.Home.ReadFile("data.dsh");
  ASSERT_EQ(history.size(), 32);
  // User index 1 at offset 8. The length is given because the literal contains zero bytes, at
  // which it would otherwise be cut.
  EXPECT_EQ(history.mid(8, 4), QByteArray("\x01\0\0\0", 4));
  // Code 0x0102 with its low byte first, then the reset flag at offset 24.
  EXPECT_EQ(history.mid(20, 5), QByteArray("\x02\x01\0\0\x01", 5));
  // The controller asks for the password once; the log does not ask again.
  EXPECT_EQ(rig.Session.Confirmations, 1);
}

}  // namespace
}  // namespace scopera
