/*
 * Tests the records that show whether the station's files were changed: CRC-32 checksums kept in a
 * registry store, and an event history held both in a file and under a registry key. A guarded
 * write runs in a fixed order, which is to compare the file with its stored checksum, record an
 * event if they differ, append, and store the new checksum. What is known of a file between writes
 * is kept outside the test objects, which lets a run of appends avoid rereading it, and the tests
 * count whole reads to prove that. The time-stamp tests cover the text form that heads each event.
 * Most tests build a TempHome first, because the registry and system paths used by the functions
 * under test lead into it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "core/crc_oracle.h"
#include "integrity/checksums.h"
#include "integrity/event_history.h"
#include "platform/b64.h"
#include "platform/registry_store.h"
#include "platform/time_stamp.h"
#include "support/fakes.h"
#include "support/temp_home.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::BitwiseCrc32;
using testing::ScriptedPrompts;
using testing::TempHome;

// Both keys live in the registry file of the temporary home. The first holds one value per guarded
// file, the second one value per event, named by its time stamp.
const char kChecksumKey[] = "SOFTWARE\\KVR Scopera\\DAT";
const char kHistoryKey[] = "SOFTWARE\\QMRB\\FC";

// B64 texts worked out by hand from the ASCII codes.
const char kStamp[] = "2017/01/03 14:10:16.007";
// The 23 characters of the stamp make seven groups of three with two left over, so the text has 28
// + 3 = 31 characters. The usual closing = is left off, and the expected texts below follow the
// same form.
const char kStampB64[] = "MjAxNy8wMS8wMyAxNDoxMDoxNi4wMDc";
const char kAlaB64[] = "QWxhIG1hIGtvdGE";  // "Ala ma kota"

// Splits at LF, so a line ended by CR LF keeps its CR and callers can check for it. The empty
// piece after a final LF is dropped. A missing file and an empty one both give an empty list.
QList<QByteArray> FileLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QList<QByteArray> lines = file.readAll().split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The parts are taken as local time.
TDateTime DayTime(int y, int mo, int d, int h, int mi, int s, int ms) {
  return ToTDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime));
}

// ---------------------------------------------------------------------------------------------
// CRC-32 and the checksum store

TEST(IntegrityCrc, KnownContents) {
  // A missing file and an empty one both have CRC 0, so the checksum cannot tell them apart. The
  // verification cases below depend on this.
  TempHome home;
  struct Case {
    const char* name;
    const char* contents;  // nullptr: no file at all
    uint32_t crc;
  };
  const Case cases[] = {
      {"missing", nullptr, 0},
      {"empty", "", 0},
      {"check string", "123456789", 0xCBF43926u},
      {"one letter", "a", 0xE8B7BE43u},
      {"fox", "The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = home.Path(QString("crc_%1").arg(c.name));
    if (c.contents) home.WriteFile(QFileInfo(path).fileName(), c.contents);
    EXPECT_EQ(FileCrc32(path), c.crc);
  }
  // The next test compares against this bitwise version alone, so it is checked here against the
  // published check value.
  EXPECT_EQ(BitwiseCrc32("123456789"), 0xCBF43926u) << "the oracle itself";
}

// The sizes lie just below, at and above 32 KiB and 256 KiB, with two larger odd ones, so a byte
// lost or counted twice at a block edge would show.
TEST(IntegrityCrc, LargeFilesAcrossReadBlocks) {
  TempHome home;
  for (const int size : {32767, 32768, 32769, 256 * 1024 - 1, 256 * 1024, 256 * 1024 + 1,
                         1024 * 1024 + 7, 3 * 1024 * 1024 + 13}) {
    SCOPED_TRACE(size);
    QByteArray bytes(size, 0);
    uint32_t x = uint32_t(size);
    // A linear congruential generator seeded with the size gives the same bytes on every run. The
    // top eight bits are used because the low bits of such a generator repeat after short periods.
    // The unsigned arithmetic may wrap around.
    for (char& b : bytes) b = char((x = x * 1103515245u + 12345u) >> 24);
    home.WriteFile("big", bytes);
    EXPECT_EQ(FileCrc32(home.Path("big")), BitwiseCrc32(bytes));
  }
}

// The stored value is the B64 form of the hex text, not of the four CRC bytes, and it keeps
// leading zeros. The names come back in the order they were stored, as sorting would put TEhGQ1JD
// first.
TEST(IntegrityChecksum, StoredUnderB64NamesAsEightUpperCaseHexDigits) {
  TempHome home;
  home.WriteFile("data.dsu", "123456789");
  ASSERT_TRUE(StoreChecksum("UFCRC", home.Path("data.dsu")));
  ASSERT_TRUE(StoreChecksum("LHFCRC", home.Path("data.dsl")));  // missing: CRC 0
  const TRegistryStore store(home.RegistryPath());
  EXPECT_EQ(store.ValueNames(kChecksumKey), QStringList({"VUZDUkM", "TEhGQ1JD"}));
  EXPECT_EQ(store.ReadString(kChecksumKey, "VUZDUkM"), "Q0JGNDM5MjY");   // "CBF43926"
  EXPECT_EQ(store.ReadString(kChecksumKey, "TEhGQ1JD"), "MDAwMDAwMDA");  // "00000000"
}

// A stored CRC of 0 fits both a missing and an empty file, so one may turn into the other
// unnoticed. A checksum that was never stored fails even with no file present, because a missing
// value is not read as 0.
TEST(IntegrityChecksum, VerifyComparesTheStoredValueWithTheFileAsItIsNow) {
  struct Case {
    const char* name;
    const char* before;  // file when the checksum is stored; nullptr: no file
    const char* after;   // file when it is verified; nullptr: no file
    bool store;          // false: no checksum was ever stored
    bool expected;
  };
  const Case cases[] = {
      {"unchanged", "alarm 1\r\n", "alarm 1\r\n", true, true},
      {"same length, one byte changed", "alarm 1\r\n", "alarm 2\r\n", true, false},
      {"appended to", "alarm 1\r\n", "alarm 1\r\nalarm 2\r\n", true, false},
      {"deleted", "alarm 1\r\n", nullptr, true, false},
      {"missing then and now", nullptr, nullptr, true, true},
      {"emptied file against a missing one", nullptr, "", true, true},
      {"never stored", "alarm 1\r\n", "alarm 1\r\n", false, false},
      {"never stored, no file", nullptr, nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home per case also means a new registry. The cases without a stored checksum would
    // otherwise find the one left by an earlier case.
    TempHome home;
    const QString path = home.Path("Alarm.log");
    if (c.before) home.WriteFile("Alarm.log", c.before);
    if (c.store) {
      ASSERT_TRUE(StoreChecksum("AHFCRC", path));
    }
    // Removed in all cases, so that a null "after" really leaves no file behind.
    QFile::remove(path);
    if (c.after) home.WriteFile("Alarm.log", c.after);
    EXPECT_EQ(VerifyChecksum("AHFCRC", path), c.expected);
  }
}

// The comparison is of text, not of numbers: cbf43926 is the same CRC in lower case and is still
// refused.
TEST(IntegrityChecksum, OtherNamesAndLowerCaseDataDoNotMatch) {
  TempHome home;
  home.WriteFile("data.dsu", "123456789");
  const QString path = home.Path("data.dsu");
  TRegistryStore store(home.RegistryPath());
  ASSERT_TRUE(store.WriteString(kChecksumKey, "VUZDUkM", "Y2JmNDM5MjY"));  // "cbf43926"
  EXPECT_FALSE(VerifyChecksum("UFCRC", path));
  ASSERT_TRUE(store.WriteString(kChecksumKey, "VUZDUkM", "Q0JGNDM5MjY"));
  EXPECT_TRUE(VerifyChecksum("UFCRC", path));
  EXPECT_FALSE(VerifyChecksum("LHFCRC", path)) << "each file has its own value";
}

// A checksum and an event are both written first, so the mode is checked after the file has been
// written more than once. The mask takes in the set-id and sticky bits as well as the permissions.
TEST(IntegrityChecksum, RegistryFileIsReadableByItsOwnerOnly) {
  TempHome home;
  ASSERT_TRUE(StoreChecksum("AHFCRC", home.Path("Alarm.log")));
  RecordEvent("Ala ma kota");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(home.RegistryPath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A matching check must not even put a line in the history. Once the file has grown from 32 to 64
// bytes behind the store's back, the check adds one event that names the full path.
TEST(IntegrityChecksum, DifferenceBeforeWriteBecomesOneEvent) {
  TempHome home;
  const QString path = home.Path("data.dsh");
  home.WriteFile("data.dsh", QByteArray(32, '\1'));
  ASSERT_TRUE(StoreChecksum("SAHFCRC", path));
  CheckBeforeWrite("SAHFCRC", path);
  EXPECT_TRUE(FileLines(EventHistoryPath()).isEmpty()) << "no difference, no event";

  home.WriteFile("data.dsh", QByteArray(64, '\1'));
  CheckBeforeWrite("SAHFCRC", path);
  const QStringList events = ReadEventHistory();
  ASSERT_EQ(events.size(), 1);
  // Cuts off the time stamp, which differs on every run, and keeps what follows the first tab.
  EXPECT_EQ(events[0].section('\t', 1), "Niepoprawny plik :" + path);
}

// ---------------------------------------------------------------------------------------------
// Checksum upkeep proportional to the record

// The station's write of one guarded file: the check, the append, the new checksum.
class GuardedFile {
 public:
  // The home is held by reference and has to outlive this object, so tests declare it first.
  GuardedFile(const TempHome& home, const QString& name) : home_(home), name_(name) {}
  QString Path() const { return home_.Path(name_); }
  QByteArray Bytes() const { return home_.ReadFile(name_); }
  // Opens the store anew on each call, so it returns what was saved and not a value cached here.
  QString Stored() const {
    return TRegistryStore(home_.RegistryPath()).ReadString(kChecksumKey, B64Name());
  }
  // The check must come before the append, or the station's own record would look like a change
  // from outside. If the append fails, the old checksum stays in place. The TGuardedWrite is new
  // on each call, so whatever is remembered between records does not live in it. Text logs use a
  // record size of 1, and the binary files in these tests use 32.
  bool Append(const QByteArray& bytes, int64_t recordSize = 1) const {
    CheckBeforeWrite("AHFCRC", Path());
    TGuardedWrite write;
    if (!write.Append(Path(), bytes, recordSize)) return false;
    return StoreChecksumAfterWrite("AHFCRC", Path());
  }
  static QString B64Name() { return "QUhGQ1JD"; }  // "AHFCRC"

 private:
  const TempHome& home_;
  QString name_;
};

int EventCount() { return ReadEventHistory().size(); }

TEST(IntegrityUpkeep, RunOfAppendsReadsTheFileOnceAndKeepsTheWholeFileCrc) {  // #12
  TempHome home;
  const GuardedFile file(home, "Alarm.log");
  home.WriteFile("Alarm.log", QByteArray(100000, 'x'));
  ASSERT_TRUE(StoreChecksum("AHFCRC", file.Path()));  // as the start-up leaves it
  // The counter runs on through the whole process, so tests compare differences and not totals.
  const uint64_t readsBefore = WholeFileCrcReads();
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(file.Append("alarm " + QByteArray::number(i) + "\r\n"));
    // Checked after each record, since an error in extending the CRC could otherwise go unseen
    // until the end of the run.
    ASSERT_EQ(file.Stored(), testing::StoredCrcText(file.Bytes()));
  }
  // The first check reads it; a file written within the running clock tick is read once more
  // after the first record, as it could still change unseen before.
  EXPECT_LE(WholeFileCrcReads() - readsBefore, 2u) << "not once per record";
  EXPECT_EQ(EventCount(), 0);
  EXPECT_TRUE(VerifyChecksum("AHFCRC", file.Path())) << "a whole read agrees";
}

// Starting from a checksum of 0 and no file, the CRC can be built up from the appended records
// alone. Five records of 32 bytes therefore cost no whole read at all.
TEST(IntegrityUpkeep, NewFileIsKnownFromItsFirstRecord) {  // #12
  TempHome home;
  const GuardedFile file(home, "data.dsh");
  ASSERT_TRUE(StoreChecksum("AHFCRC", file.Path()));  // no file yet: 0
  const uint64_t readsBefore = WholeFileCrcReads();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(file.Append(QByteArray(32, char(i)), 32));
  EXPECT_EQ(WholeFileCrcReads(), readsBefore);
  EXPECT_EQ(file.Stored(), testing::StoredCrcText(file.Bytes()));
  EXPECT_EQ(file.Bytes().size(), 160);
}

// Whatever happened to the file outside the station since its last write is found by the next
// check (an event, as always), and the checksum stored after the write is the whole file's.
TEST(IntegrityUpkeep, EveryChangeFromOutsideIsFoundAndCoveredAfterTheWrite) {  // #12
  struct Case {
    const char* name;
    std::function<void(const QString& path)> change;
    bool event;
  };
  // Edits the file's bytes and puts them back into the same inode. The final resize matters when
  // the edit shortened the content, as writing alone would leave the old tail in place.
  auto rewrite = [](const QString& path, const std::function<void(QByteArray&)>& edit) {
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    QByteArray bytes = in.readAll();
    in.close();
    edit(bytes);
    QFile out(path);
    out.open(QIODevice::ReadWrite);  // in place, without truncation
    out.write(bytes);
    out.resize(bytes.size());
  };
  const Case cases[] = {
      {"nothing", [](const QString&) {}, false},
      {"one byte changed in place at once",
       [&](const QString& path) { rewrite(path, [](QByteArray& b) { b[3] = 'X'; }); }, true},
      {"changed in place, times put back",
       [&](const QString& path) {
         // Size, inode and modification time all look as before after this change, so the check
         // has to notice it some other way. The rewrite has closed its file when it returns, which
         // keeps a late flush from moving the times again.
         struct stat st {};
         ::stat(QFile::encodeName(path).constData(), &st);
         rewrite(path, [](QByteArray& b) { b[0] = 'Y'; });
         const timespec times[2] = {st.st_atim, st.st_mtim};
         ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
       },
       true},
      {"appended to", [&](const QString& path) { rewrite(path, [](QByteArray& b) { b += "z"; }); },
       true},
      {"cut short", [&](const QString& path) { rewrite(path, [](QByteArray& b) { b.chop(5); }); },
       true},
      {"replaced by another file of the same size",
       [](const QString& path) {
         // The new content is built under another name and renamed over the file, so the path
         // leads to a different inode of equal size.
         QFile in(path);
         in.open(QIODevice::ReadOnly);
         QByteArray bytes = in.readAll();
         bytes[1] = 'Q';
         QFile out(path + ".tmp");
         out.open(QIODevice::WriteOnly);
         out.write(bytes);
         out.close();
         ::rename(QFile::encodeName(path + ".tmp").constData(),
                  QFile::encodeName(path).constData());
       },
       true},
      {"replaced by a copy of itself",
       [](const QString& path) {
         // The inode changes but the content does not. The file has to be looked at again, yet no
         // event may follow, because the CRC still matches.
         QFile::copy(path, path + ".copy");
         ::rename(QFile::encodeName(path + ".copy").constData(),
                  QFile::encodeName(path).constData());
       },
       false},
      {"deleted", [](const QString& path) { QFile::remove(path); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    const GuardedFile file(home, "Alarm.log");
    ASSERT_TRUE(StoreChecksum("AHFCRC", file.Path()));  // as the first run leaves it
    // Two ordinary writes come first, so that the station already knows the file when it is
    // changed behind its back.
    ASSERT_TRUE(file.Append("alarm 1\r\n"));
    ASSERT_TRUE(file.Append("alarm 2\r\n"));
    c.change(file.Path());
    // The check inside this append finds the change. For the deleted file the stored checksum is
    // not 0 while a missing file counts as 0, which makes the difference, and the append then
    // starts a new file.
    ASSERT_TRUE(file.Append("alarm 3\r\n"));
    EXPECT_EQ(EventCount(), c.event ? 1 : 0);
    if (c.event) {
      EXPECT_TRUE(ReadEventHistory()[0].endsWith("\tNiepoprawny plik :" + file.Path()));
    }
    EXPECT_EQ(file.Stored(), testing::StoredCrcText(file.Bytes()));
    // The previous append stored a checksum that covers the foreign change, so this one must add
    // no second event.
    ASSERT_TRUE(file.Append("alarm 4\r\n"));
    EXPECT_EQ(EventCount(), c.event ? 1 : 0) << "recorded once, then covered";
    EXPECT_EQ(file.Stored(), testing::StoredCrcText(file.Bytes()));
  }
}

// After the torn write the file has 37 bytes, 5 beyond the last full record. The next record goes
// to offset 32 and replaces the torn bytes, so the file ends with 64. The CRC of the 37 bytes
// cannot simply be extended over the new record, because part of them is gone.
TEST(IntegrityUpkeep, TornTailWrittenOverIsReadWhole) {  // #12
  TempHome home;
  const GuardedFile file(home, "data.dsh");
  ASSERT_TRUE(StoreChecksum("AHFCRC", file.Path()));
  ASSERT_TRUE(file.Append(QByteArray(32, '\1'), 32));
  QFile torn(file.Path());
  ASSERT_TRUE(torn.open(QIODevice::Append));
  torn.write("12345");  // a record cut short
  torn.close();
  ASSERT_TRUE(file.Append(QByteArray(32, '\2'), 32));
  EXPECT_EQ(file.Bytes(), QByteArray(32, '\1') + QByteArray(32, '\2'));
  EXPECT_EQ(file.Stored(), testing::StoredCrcText(file.Bytes()));
  EXPECT_EQ(EventCount(), 1) << "the torn bytes came from outside";
}

// The readers that show a file read it whole whatever the station knows of it.
TEST(IntegrityUpkeep, ViewsAndTheStartUpReadTheFileWhole) {  // #12
  TempHome home;
  const GuardedFile file(home, "data.dsh");
  ASSERT_TRUE(StoreChecksum("AHFCRC", file.Path()));
  ASSERT_TRUE(file.Append(QByteArray(32, '\1'), 32));
  // The expected count is raised along with each call, so every one of these three functions must
  // cost exactly one whole read. The check before a write, at the end, must cost none.
  uint64_t reads = WholeFileCrcReads();
  CheckBeforeView("AHFCRC", file.Path());
  EXPECT_EQ(WholeFileCrcReads(), ++reads);
  EXPECT_TRUE(VerifyChecksum("AHFCRC", file.Path()));
  EXPECT_EQ(WholeFileCrcReads(), ++reads);
  EXPECT_TRUE(StoreChecksum("AHFCRC", file.Path()));
  EXPECT_EQ(WholeFileCrcReads(), ++reads);
  CheckBeforeWrite("AHFCRC", file.Path());
  EXPECT_EQ(WholeFileCrcReads(), reads) << "a write's check uses what the station knows";
  EXPECT_EQ(EventCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Time stamps

TEST(IntegrityTimeStamp, TextAndParseRoundTripWithMilliseconds) {
  // January 3 is two days after day 42736, and 14:10:16.007 is 51016007 ms into the day. The
  // tolerance of 1e-9 days is under a tenth of a millisecond.
  const TDateTime instant = DayTime(2017, 1, 3, 14, 10, 16, 7);
  // 2017-01-01 is day 42736 (36526 for 2000-01-01, plus 17 years with 5 leap days).
  EXPECT_NEAR(instant, 42738.0 + 51016007.0 / 86400000.0, 1e-9);
  EXPECT_EQ(TimeStampText(instant), kStamp);
  // Starts at a value the stamp cannot give, so an output left unset would be noticed.
  TDateTime parsed = -1;
  ASSERT_TRUE(ParseTimeStamp(kStamp, &parsed));
  EXPECT_EQ(FromTDateTime(parsed), QDateTime(QDate(2017, 1, 3), QTime(14, 10, 16, 7)));
  EXPECT_EQ(TimeStampText(parsed), kStamp);
}

// The result tells a date that cannot exist from text that cannot be read. Month 13 or February 29
// in 2017 fails. An unreadable minute ends the reading, so 14:1x:16.007 becomes 14:00 with the
// good seconds ignored. An unreadable day counts as 0 and thus fails as a date, while an
// unreadable year succeeds with the zero date-time.
TEST(IntegrityTimeStamp, ParseCases) {
  struct Case {
    const char* text;
    bool ok;
    QDateTime value;  // invalid: the zero date-time
  };
  const QDate jan3(2017, 1, 3);
  const Case cases[] = {
      {"2017/12/31 23:59:59.999", true, {QDate(2017, 12, 31), QTime(23, 59, 59, 999)}},
      {"0999/01/03 00:00:00.000", true, {QDate(999, 1, 3), QTime(0, 0)}},
      {"2017/13/03 14:10:16.007", false, {}},
      {"2017/00/03 14:10:16.007", false, {}},
      {"2017/02/29 14:10:16.007", false, {}},
      {"2017/01/03 24:00:00.000", false, {}},
      {"2017/01/03 14:60:00.000", false, {}},
      // A field that is no number ends the reading; the rest count as 0.
      {"2017/01/03 14:1x:16.007", true, {jan3, QTime(14, 0)}},
      {"2017/01/03 14:10:16.0x7", true, {jan3, QTime(14, 10, 16)}},
      {"2017/01/03", true, {jan3, QTime(0, 0)}},
      {"2017/01/xx 14:10:16.007", false, {}},  // day 0
      {"2017", false, {}},                     // month 0
      // First four characters no number: the zero date-time.
      {"abcd/01/03 14:10:16.007", true, {}},
      {"201/01/03 14:10:16.007", true, {}},
      {"", true, {}},
      {"@@@@@@@@", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TDateTime value = -1;
    ASSERT_EQ(ParseTimeStamp(c.text, &value), c.ok);
    // The output value is not checked after a failure, so callers should not count on what it
    // holds.
    if (!c.ok) continue;
    if (c.value.isValid())
      EXPECT_EQ(FromTDateTime(value), c.value);
    else
      EXPECT_EQ(value, 0.0);
  }
}

// ---------------------------------------------------------------------------------------------
// Event history

TEST(IntegrityEvents, LineAndKeyValueHoldTheStampAndTheText) {
  // The event times are bracketed by two clock readings, since the exact stamp cannot be known in
  // advance.
  TempHome home;
  const TDateTime before = Now();
  ASSERT_TRUE(RecordEvent("Ala ma kota"));
  ASSERT_TRUE(RecordEvent(QString::fromUtf8("ł")));  // 0xB3 in code page 1250
  const TDateTime after = Now();

  EXPECT_EQ(EventHistoryPath(), home.SystemPath("XqRes.dll"));
  const QList<QByteArray> lines = FileLines(home.SystemPath("XqRes.dll"));
  ASSERT_EQ(lines.size(), 2);
  // 0xB3 is 10110011 in binary and splits into 44 and 48, which are s and w in B64. The CR is part
  // of the expected text because FileLines splits at LF alone.
  const QByteArray texts[] = {QByteArray(kAlaB64) + "\r", "sw\r"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const QList<QByteArray> parts = lines[i].split('@');
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[1], texts[i]) << "ended by CR LF";
    TDateTime stamp = 0;
    ASSERT_TRUE(ParseTimeStamp(QString::fromLatin1(QByteArray::fromBase64(parts[0])), &stamp));
    // The stamp text holds whole milliseconds, so a stamp can read slightly earlier than the clock
    // value taken before it. One millisecond of slack on both sides covers that.
    EXPECT_GE(stamp, before - 0.001 * kOneSecond);
    EXPECT_LE(stamp, after + 0.001 * kOneSecond);
  }

  const TRegistryStore store(home.RegistryPath());
  const QStringList names = store.ValueNames(kHistoryKey);
  ASSERT_GE(names.size(), 1);  // two events within one millisecond share a name
  // Holds in both cases: with two names the last belongs to the second event, and with a shared
  // name the second event has replaced the first.
  EXPECT_EQ(store.ReadString(kHistoryKey, names.last()), "sw");
  TDateTime stamp = 0;
  ASSERT_TRUE(
      ParseTimeStamp(QString::fromLatin1(QByteArray::fromBase64(names.last().toLatin1())), &stamp));
  EXPECT_GE(stamp, before - 0.001 * kOneSecond);
  EXPECT_LE(stamp, after + 0.001 * kOneSecond);
}

// Three x make eHh4, so 120 of them give 40 such groups, or 160 characters. A line break among
// them would split the event into two lines, the second of which has no @.
TEST(IntegrityEvents, LongTextStaysOnOneLine) {
  TempHome home;
  ASSERT_TRUE(RecordEvent(QString(120, 'x')));  // B64 breaks lines after 57 bytes elsewhere
  const QByteArray file = home.ReadFile("system/XqRes.dll");
  EXPECT_EQ(file.count('\n'), 1);
  EXPECT_EQ(file.count('\r'), 1);
  EXPECT_TRUE(file.endsWith('@' + QByteArray("eHh4").repeated(40) + "\r\n"));
}

// The two copies are written independently. A failure of the file makes RecordEvent return false
// but must not keep the event out of the registry key.
TEST(IntegrityEvents, UnwritableFileIsReportedAndTheKeyStillGetsTheEvent) {
  TempHome home;
  QDir().mkpath(home.SystemPath("XqRes.dll"));  // a folder where the file should be
  EXPECT_FALSE(RecordEvent("Ala ma kota"));
  const TRegistryStore store(home.RegistryPath());
  const QStringList names = store.ValueNames(kHistoryKey);
  ASSERT_EQ(names.size(), 1);
  EXPECT_EQ(store.ReadString(kHistoryKey, names[0]), kAlaB64);
}

// The first call looks for both copies and, finding neither, creates an empty file and an empty
// key. The object then remembers its answer.
TEST(IntegrityEvents, FirstRunCreatesBothCopiesOnce) {
  TempHome home;
  const QString file = home.SystemPath("XqRes.dll");
  const TRegistryStore store(home.RegistryPath());
  TFirstRun run;
  EXPECT_TRUE(run.Check());
  EXPECT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(QFileInfo(file).size(), 0);
  EXPECT_TRUE(store.KeyExists(kHistoryKey));

  // Later calls in the same run keep the answer and leave both copies alone.
  home.WriteFile("system/XqRes.dll", "x@y\r\n");
  EXPECT_TRUE(run.Check());
  EXPECT_EQ(home.ReadFile("system/XqRes.dll"), "x@y\r\n");
  // Even with the file gone, the same object must still say true and must not create it again.
  QFile::remove(file);
  EXPECT_TRUE(run.Check());
  EXPECT_FALSE(QFileInfo::exists(file));

  // The next start finds the key.
  EXPECT_FALSE(TFirstRun().Check());
}

// One surviving copy is enough to show that the program has run before, and an empty file counts.
// The missing one is not put back, so the loss stays visible. Check is called twice because the
// remembered answer has to be false as well.
TEST(IntegrityEvents, EitherCopyAloneMeansNoFirstRun) {
  struct Case {
    const char* name;
    bool file;
    bool key;
  };
  for (const Case& c : {Case{"file only", true, false}, Case{"key only", false, true}}) {
    SCOPED_TRACE(c.name);
    TempHome home;
    TRegistryStore store(home.RegistryPath());
    if (c.file) home.WriteFile("system/XqRes.dll", "");
    if (c.key) {
      ASSERT_TRUE(store.CreateKey(kHistoryKey));
    }
    TFirstRun run;
    EXPECT_FALSE(run.Check());
    EXPECT_FALSE(run.Check());
    EXPECT_EQ(QFileInfo::exists(home.SystemPath("XqRes.dll")), c.file) << "nothing created";
    EXPECT_EQ(store.KeyExists(kHistoryKey), c.key);
  }
}

// Decoding forgives damage inside a line: characters outside the alphabet are skipped, and an
// incomplete last group gives the bytes it still holds. A line is reported as damaged just when it
// has no @, and this includes an empty line. The stamp is shown as decoded, even when cut to
// 2017/0, so a damaged date does not hide the event's text.
TEST(IntegrityEvents, ReadShowsEachLineDecoded) {
  struct Case {
    const char* name;
    QByteArray file;
    QStringList lines;
  };
  const QString good = QString(kStamp) + "\tAla ma kota";
  const Case cases[] = {
      {"one event", QByteArray(kStampB64) + "@" + kAlaB64 + "\r\n", {good}},
      {"no line end after the last", QByteArray(kStampB64) + "@" + kAlaB64, {good}},
      {"line without @",
       "MjAxNy8w\r\n" + QByteArray(kStampB64) + "@" + kAlaB64 + "\r\n",
       {"Uszkodzone dane!", good}},
      {"empty line", "\r\n", {"Uszkodzone dane!"}},
      {"split at the first @", "QWxh@QWxh@\r\n", {"Ala\tAla"}},
      {"text cut short",
       QByteArray(kStampB64) + "@QWxhIG1hIGtvdG\r\n",
       {QString(kStamp) + "\tAla ma kot"}},
      {"stamp cut short", "MjAxNy8w@" + QByteArray(kAlaB64) + "\r\n", {"2017/0\tAla ma kota"}},
      {"stray bytes skipped", "MjAx*Ny8w\xFF@QW\x01xh\r\n", {"2017/0\tAla"}},
      {"nothing decodable", "@\r\n====@!!\r\n", {"\t", "\t"}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    home.WriteFile("system/XqRes.dll", c.file);
    EXPECT_EQ(ReadEventHistory(), c.lines);
  }
}

// In the key, the value name is the encoded stamp and the data is the encoded text, which is
// enough to rebuild the lines. The notice that the file was deleted comes first, so the reader
// knows where the rest is from.
TEST(IntegrityEvents, DeletedFileShowsTheKeysCopy) {
  TempHome home;
  TRegistryStore store(home.RegistryPath());
  ASSERT_TRUE(store.WriteString(kHistoryKey, kStampB64, kAlaB64));
  ASSERT_TRUE(store.WriteString(kHistoryKey, "MjAxNy8wMS8wMyAxNDoxMDoxNi4wMDg", "sw"));  // .008
  EXPECT_EQ(ReadEventHistory(), QStringList({QString::fromUtf8("Plik historii został usunięty!"),
                                             QString(kStamp) + "\tAla ma kota",
                                             QString::fromUtf8("2017/01/03 14:10:16.008\tł")}));
}

// Joins the writing and reading sides: the copy made by RecordEvent itself must be usable once the
// file is gone.
TEST(IntegrityEvents, DeletedFileAfterRecordedEvents) {
  TempHome home;
  ASSERT_TRUE(RecordEvent("Ala ma kota"));
  QFile::remove(home.SystemPath("XqRes.dll"));
  const QStringList lines = ReadEventHistory();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QString::fromUtf8("Plik historii został usunięty!"));
  EXPECT_TRUE(lines[1].endsWith("\tAla ma kota"));
}

// Without the key there is no sign that a history ever existed, so the notice about a deleted file
// must not appear.
TEST(IntegrityEvents, NeitherCopyReadsAsNothing) {
  TempHome home;
  EXPECT_TRUE(ReadEventHistory().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(home.SystemPath("XqRes.dll"))) << "reading creates nothing";
}

// Clearing removes the key but leaves an empty file. That file keeps the next read from reporting
// a deletion and the next start from passing as a first run.
TEST(IntegrityEvents, ClearEmptiesBothCopiesAndWarns) {
  TempHome home;
  ASSERT_TRUE(RecordEvent("Ala ma kota"));
  ASSERT_TRUE(RecordEvent("Ala ma kota"));
  ScriptedPrompts prompts;
  ClearEventHistory(prompts);
  // These prompts do not handle warnings separately, so the warning arrives as an information
  // message. The next test covers prompts that do.
  EXPECT_EQ(prompts.Infos, QStringList({QString::fromUtf8("Historia została wyczyszczona")}));
  EXPECT_TRUE(prompts.Errors.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(home.SystemPath("XqRes.dll")));
  EXPECT_EQ(QFileInfo(home.SystemPath("XqRes.dll")).size(), 0);
  EXPECT_FALSE(TRegistryStore(home.RegistryPath()).KeyExists(kHistoryKey));
  EXPECT_TRUE(ReadEventHistory().isEmpty());
  EXPECT_FALSE(TFirstRun().Check()) << "the empty file is still there";
}

TEST(IntegrityEvents, ClearShowsAWarningWherePromptsTellThemApart) {
  // Overriding ShowWarning takes the message away from the information list, which must then stay
  // empty.
  class WarningPrompts : public ScriptedPrompts {
   public:
    void ShowWarning(const QString& text) override { Warnings.append(text); }
    QStringList Warnings;
  };
  TempHome home;
  WarningPrompts prompts;
  ClearEventHistory(prompts);
  EXPECT_EQ(prompts.Warnings, QStringList({QString::fromUtf8("Historia została wyczyszczona")}));
  EXPECT_TRUE(prompts.Infos.isEmpty());
}

}  // namespace
}  // namespace scopera
