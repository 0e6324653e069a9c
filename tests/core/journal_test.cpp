// The journal of operator actions: its line form, its guard, its reader, and the lines the
// link writes for the operator's commands.

#include "integrity/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTime>

#include "devices/device.h"
#include "devices/device_journal.h"
#include "integrity/checksums.h"
#include "integrity/event_history.h"
#include "platform/message_pump.h"
#include "platform/text_codec.h"
#include "support/link_rig.h"
#include "support/temp_home.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::FakeSession;
using testing::LinkRig;
using testing::TempHome;

// The parts are taken as local time and go through ToTDateTime, so an expected time is built by
// conversion instead of being written as a raw number.
TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
  return ToTDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)));
}

// Cuts each event line at its first tab and keeps the rest, so the comparisons do not depend on
// what stands before that tab.
QStringList EventTexts() {
  QStringList texts;
  for (const QString& line : ReadEventHistory()) texts.append(line.section('\t', 1));
  return texts;
}

// Each test gets its own home folder, Polish texts, a named user and a stopped clock, so whole
// lines can be compared byte for byte.
class JournalFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 7 milliseconds show the padding: they must come out as ".007" in the line.
    journal.Clock = [] { return At(2017, 1, 3, 14, 10, 16, 7); };
    session.UserIndex = 2;
    session.UserName = "Jan Kowalski";
  }
  // Undecoded bytes, so that the code page and the line breaks are tested too.
  QByteArray Bytes() const { return home.ReadFile("data.dsj"); }

  // The order of the members matters: the home is there before anything that may use a path, and
  // the journal takes the address of the session, which must be built before it and outlive it.
  TempHome home;
  testing::LocaleGuard locale{testing::Polish()};
  FakeSession session;
  TJournal journal{&session};
};

// The bytes of each line, written out by hand in code page 1250: "ś" is 0x9C, "ć" 0xE6,
// "—" 0x97, "°" 0xB0.
TEST_F(JournalFile, LinesAreFiveTabSeparatedFieldsInCodePage1250) {  // #17
  ASSERT_TRUE(journal.Write(TJournalAction::SetValue, "Hala 1 (adres 5)",
                            QString::fromUtf8("SV1: 21,0°C -> 22,5°C")));
  // Without a user name and without a device the fields are not left empty: the user becomes
  // "Gość" and the device a dash. The count of fields stays at five.
  session.UserIndex = -1;
  session.UserName.clear();
  ASSERT_TRUE(journal.Write(TJournalAction::Silence, QString(), "x"));
  // The literals are broken after \x9c and \xb0 because a hex escape takes in every hex digit that
  // follows. Written in one piece, "\x9c" and "ci" would be read as the escape \x9cc.
  EXPECT_EQ(Bytes(),
            QByteArray("2017/01/03 14:10:16.007\tJan Kowalski\tHala 1 (adres 5)\t"
                       "Zmiana warto\x9c"
                       "ci zadanej\tSV1: 21,0\xb0"
                       "C -> 22,5\xb0"
                       "C\r\n"
                       "2017/01/03 14:10:16.007\tGo\x9c\xe6\t\x97\tWyciszenie alarmu\tx\r\n"));
}

TEST_F(JournalFile, TabsAndLineBreaksInsideAFieldBecomeSpaces) {  // #17
  // Each character is replaced by itself: "\r\n" gives two spaces, a tab gives one. Were a tab to
  // stay, the line would have more than five fields and the reader would call it damaged.
  ASSERT_TRUE(journal.Write(TJournalAction::Rename, "A\tB", "\"x\r\ny\" -> \"z\tw\""));
  const QByteArray bytes = Bytes();
  // Four tabs and one line feed mean one line of five fields, whatever the caller passed in.
  EXPECT_EQ(bytes.count('\t'), 4);
  EXPECT_EQ(bytes.count('\n'), 1);
  EXPECT_TRUE(bytes.endsWith("\tA B\tZmiana nazwy\t\"x  y\" -> \"z w\"\r\n")) << bytes.data();
}

TEST_F(JournalFile, IsReadableByItsOwnerAlone) {  // #17
  ASSERT_TRUE(journal.Write(TJournalAction::Login, QString(), QString()));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(TJournal::Path()).constData(), &st), 0);
  // The mask drops the file type bits, so only the permissions are compared: read and write for
  // the owner, nothing for the group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The same guard as the alarm and user files: checked before, stored after.
TEST_F(JournalFile, AnEditOutsideTheStationIsAnEventAtTheNextWrite) {  // #17
  ASSERT_TRUE(journal.Write(TJournalAction::Login, QString(), QString()));
  // The write itself leaves a stored checksum that matches the file. The next write compares
  // against it, which is why the station's own lines raise no event.
  EXPECT_TRUE(VerifyChecksum("OJFCRC", TJournal::Path()));
  ASSERT_TRUE(journal.Write(TJournalAction::Logout, QString(), QString()));
  EXPECT_EQ(EventTexts(), QStringList()) << "the station's own lines are no difference";

  // Both names have 12 characters, so the size of the file stays the same and only its content can
  // give the edit away.
  QByteArray edited = Bytes();
  edited.replace("Jan Kowalski", "Ktos Inny!!!");  // same size
  home.WriteFile("data.dsj", edited);
  // The difference is reported but does not stop the write. The new checksum then covers the
  // edited bytes as well, so the same edit is reported once and not at every later write.
  ASSERT_TRUE(journal.Write(TJournalAction::Login, QString(), QString()));
  EXPECT_EQ(EventTexts(), QStringList{"Niepoprawny plik :" + TJournal::Path()});
  ASSERT_TRUE(journal.Write(TJournalAction::Logout, QString(), QString()));
  EXPECT_EQ(EventTexts().size(), 1) << "the checksum covers the file again";
  EXPECT_TRUE(VerifyChecksum("OJFCRC", TJournal::Path()));
}

// A station from before the journal has neither the file nor its value: its first line is no
// difference. Once the journal exists, its deletion is one.
TEST_F(JournalFile, OnlyAJournalThatNeverExistedStartsWithoutAnEvent) {  // #17
  // The stored value is what tells the two cases apart: no file and no value is a fresh start, no
  // file with a value left behind is a deletion.
  EXPECT_FALSE(ChecksumStored("OJFCRC"));
  ASSERT_TRUE(journal.Write(TJournalAction::Login, QString(), QString()));
  EXPECT_TRUE(EventTexts().isEmpty());
  ASSERT_TRUE(QFile::remove(TJournal::Path()));
  ASSERT_TRUE(journal.Write(TJournalAction::Logout, QString(), QString()));
  EXPECT_EQ(EventTexts(), QStringList{"Niepoprawny plik :" + TJournal::Path()});
}

TEST_F(JournalFile, IsOneOfTheGuardedFiles) {  // #17
  bool found = false;
  // The path and the name must match in the same entry, since the name is the one the checksum is
  // looked up by.
  for (const auto& [path, name] : GuardedFiles()) found = found || (path == TJournal::Path() && name == "OJFCRC");
  EXPECT_TRUE(found);
}

// A line torn by a power cut (or an editor that left no line break) stays a damaged line of its
// own; the next line starts on a line of its own.
TEST_F(JournalFile, ALineWrittenAfterATornOneStartsOnItsOwnLine) {  // #17
  ASSERT_TRUE(journal.Write(TJournalAction::Login, QString(), QString()));
  // The fragment has no line break. If the writer simply appended, the logout would be glued to it
  // and both would be lost in one damaged line; three records show that a break was put in
  // between.
  home.WriteFile("data.dsj", Bytes() + "2017/01/03 14:1");
  ASSERT_TRUE(journal.Write(TJournalAction::Logout, QString(), QString()));
  const std::vector<TJournalRecord> records = ParseJournal(Bytes());
  ASSERT_EQ(records.size(), 3u);
  EXPECT_FALSE(records[0].Damaged);
  EXPECT_TRUE(records[1].Damaged);
  EXPECT_EQ(records[1].Text, "2017/01/03 14:1");
  EXPECT_FALSE(records[2].Damaged);
  EXPECT_EQ(records[2].Action, "Wylogowanie");
}

TEST_F(JournalFile, AFailedWriteIsToldOnceAndStoresNoChecksum) {  // #17
  QStringList told;
  journal.OnWriteFailed = [&told](const QString& error) { told.append(error); };
  ASSERT_TRUE(journal.Write(TJournalAction::Login, QString(), QString()));
  QFile::remove(TJournal::Path());
  // A folder cannot be opened for writing, even by root, so the write fails whoever runs the test.
  // Taking away permissions would not stop root.
  ASSERT_TRUE(QDir().mkpath(TJournal::Path()));  // a folder in the file's place
  EXPECT_FALSE(journal.Write(TJournalAction::Logout, QString(), QString()));
  EXPECT_FALSE(journal.Write(TJournalAction::Logout, QString(), QString()));
  // Two failed writes in a row, one call of the handler: a lasting fault must not call it again
  // for each command.
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains("data.dsj")) << told[0].toStdString();
  EXPECT_FALSE(journal.LastError().isEmpty());
}

TEST(JournalActions, EveryActionHasItsOwnText) {  // #17
  QStringList texts = JournalActionTexts();
  // removeDuplicates returns how many entries it took out, so 0 means that no two actions share a
  // text.
  EXPECT_EQ(texts.removeDuplicates(), 0);
  for (const QString& text : texts) EXPECT_FALSE(text.isEmpty());
  EXPECT_EQ(JournalActionText(TJournalAction::AlarmReset), QString::fromUtf8("Kasowanie alarmów"));
  EXPECT_EQ(JournalActionText(TJournalAction::Login), "Zalogowanie");
}

// ---- the reader ------------------------------------------------------------------------------

TEST(JournalReader, LinesAreParsedAndDamagedOnesShownAsTheyAre) {  // #17
  // A damaged line is expected to leave the user and the details empty. The junk case gives its
  // length because it begins with a zero byte; its four tabs make five fields, so the count alone
  // cannot reject it and the time stamp has to.
  struct Case {
    const char* name;
    QByteArray line;
    bool damaged;
    const char* user;
    const char* details;
  } cases[] = {
      {"a good line", "2017/01/03 14:10:16.007\tJan\tHala (adres 5)\tBieg\tI bieg -> II bieg",
       false, "Jan", "I bieg -> II bieg"},
      {"empty details", "2017/01/03 14:10:16.007\tJan\t\x97\tZalogowanie\t", false, "Jan", ""},
      {"four fields", "2017/01/03 14:10:16.007\tJan\tHala\tBieg", true, "", ""},
      {"six fields", "2017/01/03 14:10:16.007\tJan\tHala\tBieg\ta\tb", true, "", ""},
      {"month 13", "2017/13/03 14:10:16.007\tJan\tHala\tBieg\tx", true, "", ""},
      {"no time stamp", "wczoraj\tJan\tHala\tBieg\tx", true, "", ""},
      {"time without milliseconds", "2017/01/03 14:10:16\tJan\tHala\tBieg\tx", true, "", ""},
      {"binary junk", QByteArray("\x00\xff\x01\t\t\t\t", 8), true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TJournalRecord record = ParseJournalLine(c.line);
    EXPECT_EQ(record.Damaged, c.damaged);
    EXPECT_EQ(record.User, QString::fromUtf8(c.user));
    EXPECT_EQ(record.Details, QString::fromUtf8(c.details));
    // Holds for good and damaged records alike: a good one is put together again from its fields,
    // a damaged one gives back the line as it was read.
    EXPECT_EQ(JournalLineText(record), FromCp1250(c.line));
    if (!c.damaged) {
      EXPECT_EQ(record.Time, At(2017, 1, 3, 14, 10, 16, 7));
      EXPECT_EQ(record.TimeText, "2017/01/03 14:10:16.007");
    }
  }
}

TEST(JournalReader, BlankLinesAreSkippedAndLineNumbersKept) {  // #17
  // The blank second line makes no record but is still counted, so the records carry the line
  // numbers 1, 3 and 4, and a number leads to the right place in the file.
  const QByteArray bytes =
      "2017/01/03 14:10:16.007\tA\t\x97\tZalogowanie\t\r\n"
      "\r\n"
      "zepsute\r\n"
      "2017/01/04 08:00:00.000\tB\t\x97\tWylogowanie\t";  // the last line without its break
  const std::vector<TJournalRecord> records = ParseJournal(bytes);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].Line, 1);
  EXPECT_EQ(records[0].Device, QString::fromUtf8("—"));
  EXPECT_EQ(records[1].Line, 3);
  EXPECT_TRUE(records[1].Damaged);
  EXPECT_EQ(records[1].Text, "zepsute");
  EXPECT_EQ(records[2].Line, 4);
  EXPECT_EQ(records[2].User, "B");
  EXPECT_EQ(records[2].Time, At(2017, 1, 4, 8, 0, 0, 0));
}

TEST(JournalReader, AnEndlessLineIsCutAndShownDamaged) {  // #17
  // The line of 307200 bytes is cut to 65536 characters and the rest is dropped, not turned into
  // more records. The good line after it must still be found.
  const QByteArray bytes = QByteArray(300 * 1024, 'x') + "\r\n" +
                           "2017/01/03 14:10:16.007\tA\t\x97\tZalogowanie\t\r\n";
  const std::vector<TJournalRecord> records = ParseJournal(bytes);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(records[0].Damaged);
  EXPECT_EQ(records[0].Text.size(), 64 * 1024);
  EXPECT_FALSE(records[1].Damaged);
}

TEST(JournalReader, SurvivesRandomAndMutatedBytes) {  // #17
  // The fixed seed makes every run use the same bytes, so a failure can be repeated.
  QRandomGenerator random(17);
  const QByteArray good = "2017/01/03 14:10:16.007\tJan\tHala 1 (adres 5)\tBieg\tI -> II\r\n";
  for (int round = 0; round < 3000; ++round) {
    QByteArray bytes;
    // Odd rounds parse 0 to 399 random bytes. Even rounds take three good lines and overwrite 1 to
    // 8 bytes, which gets further into the parser than pure noise does.
    if (round % 2) {
      bytes.resize(int(random.bounded(400)));
      for (char& b : bytes) b = char(random.bounded(256));
    } else {
      bytes = good.repeated(3);
      for (int k = int(random.bounded(8)); k >= 0; --k)
        bytes[int(random.bounded(bytes.size()))] = char(random.bounded(256));
    }
    for (const TJournalRecord& record : ParseJournal(bytes)) {
      if (record.Damaged) continue;
      // A record accepted as good must join up to exactly five fields again, so no field may hold
      // a tab.
      EXPECT_EQ(JournalLineText(record).count('\t'), 4);
    }
  }
}

TEST(JournalReader, ReadsTheFileAfterTheCheckEveryViewMakes) {  // #17
  TempHome home;
  EXPECT_TRUE(ReadJournal().empty()) << "no journal yet";
  FakeSession session;
  TJournal journal(&session);
  ASSERT_TRUE(journal.Write(TJournalAction::Login, QString(), QString()));
  ASSERT_TRUE(journal.Write(TJournalAction::Logout, QString(), QString()));
  std::vector<TJournalRecord> records = ReadJournal();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Action, "Zalogowanie");
  EXPECT_EQ(records[1].Action, "Wylogowanie");
  EXPECT_EQ(records[0].User, QString::fromUtf8("Gość"));
  EXPECT_TRUE(EventTexts().isEmpty());

  // The line is added behind the journal's back, so the stored checksum no longer fits. No write
  // follows: it is the reading that reports the event, and it still returns all the lines, the
  // added one as damaged.
  home.WriteFile("data.dsj", home.ReadFile("data.dsj") + "dopisane\r\n");
  records = ReadJournal();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_TRUE(records[2].Damaged);
  EXPECT_EQ(EventTexts(), QStringList{"Niepoprawny plik :" + TJournal::Path()});
}

// ---- the lines of the operator's commands ----------------------------------------------------

class CommandJournal : public ::testing::Test {
 protected:
  // The rights must be set before a command is given, because without them it is refused, and the
  // journal must be attached before that too. The address 5 is the same for the device and on the
  // bus, so that its commands get an answer.
  void SetUp() override {
    rig.Session.Rights = 1;
    rig.Session.UserIndex = 0;
    rig.Session.UserName = "Operator";
    rig.Controller->Journal = &journal;
    device = rig.Controller->AddDevice(5);
    device->SetModel(23);
    device->Rename("Hala 1");
    // A command is journaled once the controller has answered it.
    rig.Bus.Add(5, 23, 23);
    rig.Controller->Connect();
  }
  // Parses the bytes directly instead of calling ReadJournal, so polling does not run the checksum
  // check each time.
  std::vector<TJournalRecord> Records() const {
    return ParseJournal(rig.Home.ReadFile("data.dsj"));
  }
  // Lines appear only while messages are pumped. The wait ends at count or more, so a test that
  // cares about surplus lines has to compare the exact number afterwards.
  bool WaitForRecords(size_t count) const {
    return PumpUntil([&] { return Records().size() >= count; }, 10000);
  }

  LinkRig rig;
  testing::LocaleGuard locale{testing::Polish()};
  // Holds the address of the rig's session, so the rig must be declared before it.
  TJournal journal{&rig.Session};
  TKVRDevice* device = nullptr;
};

TEST_F(CommandJournal, SetValuesGearAndModeAreWrittenOldToNewAsShown) {  // #17
  struct Case {
    int index;
    // The set values are in tenths: 225 is written as "22,5°C" and -50 as "-5,0°C". Gear and mode
    // are plain numbers that are written as their names.
    int16_t shown, pending;
    const char* action;
    const char* details;
  } cases[] = {
      {kSV1, 210, 225, "Zmiana wartości zadanej", "SV1: 21,0°C -> 22,5°C"},
      {kHUM, 400, 555, "Zmiana wartości zadanej", "HUM: 40,0% -> 55,5%"},
      {kSV2, 0, -50, "Zmiana wartości zadanej", "SV2: 0,0°C -> -5,0°C"},
      // GEAR as the station numbers it (the controller gets one lower): 2 is "II bieg".
      {kGEAR, 1, 2, "Bieg", "I bieg -> II bieg"},
      {kMODE, 1, 2, "Tryb", "Auto -> Ręczny"},
  };
  size_t lines = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // The sample gives the left side of the arrow and Pending the right side, so both must be in
    // place before WriteSetValue is called.
    device->Sample.SV[c.index] = c.shown;
    device->Params[c.index].Pending = c.pending;
    rig.Controller->WriteSetValue(device, c.index);
    // Waiting for this case's line before going on makes sure that the last record belongs to this
    // case and that the next old value does not disturb it.
    ASSERT_TRUE(WaitForRecords(++lines));
    const TJournalRecord last = Records().back();
    EXPECT_EQ(last.User, "Operator");
    EXPECT_EQ(last.Device, "Hala 1 (adres 5)");
    EXPECT_EQ(last.Action, QString::fromUtf8(c.action));
    EXPECT_EQ(last.Details, QString::fromUtf8(c.details));
  }
}

TEST_F(CommandJournal, SwitchingAndResetsAreWrittenOnlyWhenQueued) {  // #17
  rig.Controller->SwitchDevice(device, true);
  rig.Controller->SwitchDevice(device, false);
  // Two bits are set, 0x0200 and 0x0001, so the details must name two alarms after the code.
  device->Sample.AlarmWord = 0x0201;
  rig.Controller->ResetAlarms(device, 0);
  // The rights are taken away after three commands have been queued. Those three still get their
  // lines; only the calls that follow are refused.
  rig.Session.Rights = 0;
  rig.Controller->SwitchDevice(device, true);  // refused: no line
  rig.Controller->ResetAlarms(device, 0);      // refused: no line
  ASSERT_TRUE(WaitForRecords(3));
  // Waiting until nothing is pending gives a wrongly queued command the time to write its line.
  // Without this the count of exactly three could pass too early.
  ASSERT_TRUE(PumpUntil([&] { return rig.Controller->PendingWrites() == 0; }, 10000));
  const std::vector<TJournalRecord> records = Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].Action, QString::fromUtf8("Włączenie"));
  EXPECT_EQ(records[1].Action, QString::fromUtf8("Wyłączenie"));
  EXPECT_EQ(records[2].Action, QString::fromUtf8("Kasowanie alarmów"));
  EXPECT_EQ(records[2].Details,
            QString::fromUtf8("Kod alarmu 0201 -> 0000 (Alarm przeciwzamarzaniowy nagrzewnic, "
                              "Zabrudzenie filtrów)"));
}

TEST_F(CommandJournal, RenamesNameTheDeviceAsItWasKnown) {  // #17
  // JournalRename writes at once, so nothing is pumped here. The device column comes from the
  // device itself, which these calls do not rename. An empty third argument leaves only the two
  // quoted names in the details; "B1" is put in front of them with a colon.
  ASSERT_TRUE(JournalRename(&journal, *device, QString(), "Hala 1", "Hala 2"));
  ASSERT_TRUE(JournalRename(&journal, *device, "B1", "Nawiew", "Wywiew"));
  const std::vector<TJournalRecord> records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Device, "Hala 1 (adres 5)");
  EXPECT_EQ(records[0].Details, "\"Hala 1\" -> \"Hala 2\"");
  EXPECT_EQ(records[1].Details, "B1: \"Nawiew\" -> \"Wywiew\"");
}

}  // namespace
}  // namespace scopera
