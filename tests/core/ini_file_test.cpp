/*
 * Checks TIniFile against real files in a temporary home, comparing raw bytes wherever the stored
 * form matters. A typical test puts down a file, opens an object on its path, reads or writes
 * through it, and then looks at the bytes or reads again through a new object, so that nothing
 * held in memory can hide a missing write. Texts are kept in code page 1250 with CR LF line ends,
 * and lines that are not being changed keep their content. A write reaches the disk before it
 * returns unless a Batch is open, and an object picks up what others wrote to the same path. Flush
 * order, flush failures and the number notation are steered by guards that act within their scope.
 */
#include "platform/ini_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "support/sync_hooks.h"
#include "support/temp_home.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::LocaleGuard;
using testing::Polish;
using testing::TempHome;

// GoogleTest builds a new fixture for each test, so every test starts with its own home and no
// file carries over. Paths given to the helpers are relative to that home.
class IniFile : public ::testing::Test {
 protected:
  QString PathOf(const QString& relative) const { return home_.Path(relative); }
  // As std::string, so a failure shows the differing text rather than a byte dump.
  std::string Bytes(const QString& relative) const {
    return home_.ReadFile(relative).toStdString();
  }
  // Writes the bytes past TIniFile, so a test can set up content the class itself would not
  // produce, such as bare LF or loose lines.
  void Put(const QString& relative, const QByteArray& bytes) const {
    home_.WriteFile(relative, bytes);
  }

  TempHome home_;
};

// The literal is split after \xB0 because the C that follows is a hex digit and would be taken
// into the escape. The same holds for the e after \xBF further down.
TEST_F(IniFile, PolishTextSurvivesByteForByte) {
  // "Wentylator wyciągu" and "°C" in code page 1250: ą is 0xB9, ° is 0xB0.
  const std::string original =
      "[B1]\r\nUser=Wentylator wyci\xB9gu\r\nUnit=\xB0"
      "C\r\n";
  Put("Library/Dev23v23adr5.dpf", QByteArray::fromStdString(original));
  TIniFile ini(PathOf("Library/Dev23v23adr5.dpf"));

  EXPECT_EQ(ini.ReadString("B1", "User", ""), QString::fromUtf8("Wentylator wyciągu"));
  EXPECT_EQ(ini.ReadString("B1", "Unit", ""), QString::fromUtf8("°C"));

  // Writing the same texts back must not disturb a single byte.
  ASSERT_TRUE(ini.WriteString("B1", "User", QString::fromUtf8("Wentylator wyciągu")));
  ASSERT_TRUE(ini.WriteString("B1", "Unit", QString::fromUtf8("°C")));
  EXPECT_EQ(Bytes("Library/Dev23v23adr5.dpf"), original);

  // New Polish text goes out in the same code page: ł 0xB3, ż 0xBF, ś 0x9C, ę 0xEA, Ł 0xA3.
  ASSERT_TRUE(ini.WriteString("X1", "User", QString::fromUtf8("Łżeś ęł")));
  EXPECT_EQ(Bytes("Library/Dev23v23adr5.dpf"), original +
                                                   "[X1]\r\nUser=\xA3\xBF"
                                                   "e\x9C \xEA\xB3\r\n");
}

// Ś is 0x8C in the code page and ś is 0x9C, so matching WYJŚCIE with the stored name needs case
// folding of the decoded text. Folding ASCII bytes would miss it.
TEST_F(IniFile, SectionAndKeyNamesIgnoreCase) {
  Put("Library/Main.cfg",
      "[Font]\r\nName=Tahoma\r\n[Wyj\x9C"
      "cie]\r\nKlucz=1\r\n");
  TIniFile ini(PathOf("Library/Main.cfg"));

  EXPECT_EQ(ini.ReadString("FONT", "name", ""), "Tahoma");
  EXPECT_EQ(ini.ReadString("font", "NAME", ""), "Tahoma");
  EXPECT_EQ(ini.ReadInteger(QString::fromUtf8("WYJŚCIE"), "KLUCZ", 0), 1);
  EXPECT_TRUE(ini.SectionExists("fOnT"));
  EXPECT_TRUE(ini.ValueExists("font", "nAmE"));

  // A write under another spelling updates the existing line and keeps the names as written.
  ASSERT_TRUE(ini.WriteString("FONT", "NAME", "Verdana"));
  EXPECT_EQ(Bytes("Library/Main.cfg"),
            "[Font]\r\nName=Verdana\r\n[Wyj\x9C"
            "cie]\r\nKlucz=1\r\n");
}

// An empty value is found, so ReadString returns it. It is no number, though, so the integer,
// boolean and float reads fall back to their defaults.
TEST_F(IniFile, MissingFileSectionOrKeyGivesTheDefault) {
  struct Case {
    const char* name;
    QByteArray content;  // empty: no file at all
    const char* text;    // what ReadString gives; an empty value is a value
  };
  const Case cases[] = {
      {"no file", {}, "domyślny"},
      {"no section", "[Other]\r\nKey=5\r\n", "domyślny"},
      {"no key", "[Section]\r\nOther=5\r\n", "domyślny"},
      {"empty value", "[Section]\r\nKey=\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString relative = QString("Library/%1.cfg").arg(c.name);
    if (!c.content.isEmpty()) Put(relative, c.content);
    const TIniFile ini(PathOf(relative));
    EXPECT_EQ(ini.ReadString("Section", "Key", "domyślny"), QString::fromUtf8(c.text));
    EXPECT_EQ(ini.ReadInteger("Section", "Key", 42), 42);
    // Both defaults are tried, since a read that gave a fixed answer would pass with one of them.
    EXPECT_EQ(ini.ReadBool("Section", "Key", true), true);
    EXPECT_EQ(ini.ReadBool("Section", "Key", false), false);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Section", "Key", 2.5), 2.5);
    // Reading never creates anything.
    EXPECT_EQ(QFileInfo::exists(PathOf(relative)), !c.content.isEmpty());
  }
}

TEST_F(IniFile, FirstWriteCreatesTheFileAndItsFolders) {
  const QString path = PathOf("Library/deep/er/Main.cfg");
  // Makes sure the temporary home did not create the folder already, which would leave part of the
  // path untested.
  ASSERT_FALSE(QDir(PathOf("Library")).exists());
  TIniFile ini(path);
  ASSERT_TRUE(ini.WriteInteger("Font", "Size", 8));
  EXPECT_EQ(Bytes("Library/deep/er/Main.cfg"), "[Font]\r\nSize=8\r\n");
}

// A plain file stands where the folder would have to be, so creating the path fails whatever
// rights the test runs with. Taking away permissions would not stop root.
TEST_F(IniFile, WriteIntoAnUnwritablePlaceReportsFailure) {
  Put("blocker", "a plain file where a folder should be");
  TIniFile ini(PathOf("blocker/Main.cfg"));
  EXPECT_FALSE(ini.WriteString("Font", "Name", "Tahoma"));
}

// Written whole to a new file, flushed to the disk, renamed over the old one, and the folder
// flushed after: the new file is flushed under its temporary name, before the rename.
TEST_F(IniFile, NewFileReachesTheDiskBeforeItReplacesTheOld) {  // #12
  const QString path = PathOf("Library/Main.cfg");
  Put("Library/Main.cfg", "[Font]\r\nName=Tahoma\r\n");
  TIniFile ini(path);
  // Has to be in place before the write, as it notes the paths flushed from here on.
  testing::RecordingSync sync;
  ASSERT_TRUE(ini.WriteInteger("Font", "Size", 8));
  // The recorded paths are compared in resolved form, so the folder is resolved as well in case
  // the temporary directory is reached through a symbolic link.
  const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
  // The exact list shows both the order and that nothing else was flushed: first the new file
  // under its .new name, then the folder that holds the rename.
  EXPECT_EQ(sync.Paths(), QStringList({folder + "/Main.cfg.new", folder}));
  EXPECT_EQ(Bytes("Library/Main.cfg"), "[Font]\r\nName=Tahoma\r\nSize=8\r\n");
}

TEST_F(IniFile, WriteThatFailsAtTheFlushLeavesTheOldFileWhole) {  // #12
  const QString path = PathOf("Library/Main.cfg");
  const QByteArray old = "; ustawienia\r\n[Font]\r\nName=Tahoma\r\nSize=8\r\n";
  Put("Library/Main.cfg", old);
  TIniFile ini(path);
  {
    // The inner block ends the simulated failure, so that the later write can succeed.
    testing::FailingSync failing;
    EXPECT_FALSE(ini.WriteInteger("Font", "Size", 10));
  }
  EXPECT_EQ(Bytes("Library/Main.cfg"), old.toStdString());
  EXPECT_FALSE(QFileInfo::exists(path + ".new")) << "no temporary file is left";
  // The failed write reported false but its value was kept. A caller that goes on reading from
  // this object sees 10 while the file still says 8.
  EXPECT_EQ(ini.ReadInteger("Font", "Size", 0), 10) << "the value stays in memory";
  ASSERT_TRUE(ini.WriteInteger("Font", "Style", 1)) << "the next write takes both";
  // A new object has no memory of the failed write, so the 10 it reads must have come from the
  // file.
  EXPECT_EQ(TIniFile(path).ReadInteger("Font", "Size", 0), 10);
}

TEST_F(IniFile, EveryWriteIsSeenByOtherObjectsAtOnce) {
  const QString path = PathOf("Library/Main.cfg");
  TIniFile first(path);
  TIniFile second(path);
  // This read happens before the file exists. If the object remembered that there was no file, the
  // read after the first write would still give the default.
  EXPECT_EQ(second.ReadString("Font", "Name", "none"), "none");  // second has looked already

  ASSERT_TRUE(first.WriteString("Font", "Name", "Tahoma"));
  EXPECT_EQ(TIniFile(path).ReadString("Font", "Name", ""), "Tahoma");
  EXPECT_EQ(second.ReadString("Font", "Name", ""), "Tahoma");

  ASSERT_TRUE(second.WriteInteger("Font", "Size", 10));
  EXPECT_EQ(first.ReadInteger("Font", "Size", 0), 10);

  // A write by the first object must not drop what the second one wrote in between.
  ASSERT_TRUE(first.WriteInteger("Font", "Style", 1));
  // Size stands between Name and Style because the first object took in the second one's line
  // before adding its own.
  EXPECT_EQ(Bytes("Library/Main.cfg"), "[Font]\r\nName=Tahoma\r\nSize=10\r\nStyle=1\r\n");
}

// Batches on one object nest. The end of the inner one leaves the changes pending, and the file
// appears when the outer one goes out of scope. Reads in between are answered from memory,
// including a key stored with an empty value.
TEST_F(IniFile, BatchWritesTheFileOnceAtTheOutermostEnd) {
  const QString path = PathOf("Library/Dev23v23adr5.dpf");
  TIniFile ini(path);
  {
    const TIniFile::Batch outer(ini);
    ASSERT_TRUE(ini.WriteString("X1", "Short", ""));
    {
      const TIniFile::Batch inner(ini);
      ASSERT_TRUE(ini.WriteString("X1", "User", "Nawiew"));
    }
    EXPECT_FALSE(QFileInfo::exists(path)) << "the inner end does not write yet";
    ASSERT_TRUE(ini.WriteString("X1", "Unit", "%"));
    // The writer sees its own pending writes.
    EXPECT_EQ(ini.ReadString("x1", "user", ""), "Nawiew");
    EXPECT_EQ(ini.ReadSection("X1"), QStringList({"Short", "User", "Unit"}));
  }
  // Checked after the outer block has closed, because its destructor does the writing.
  EXPECT_EQ(Bytes("Library/Dev23v23adr5.dpf"), "[X1]\r\nShort=\r\nUser=Nawiew\r\nUnit=%\r\n");
  EXPECT_EQ(TIniFile(path).ReadString("X1", "User", ""), "Nawiew");
}

// The two texts are both 26 bytes long and differ in one digit.
TEST_F(IniFile, SameSizeRewriteWithinOneClockTickIsNotMissed) {
  // A coarse file-system clock gives two quick versions of a file the same time stamp, and a
  // rewrite of equal length (in place, or on a recycled inode) then looks untouched by
  // inode, size and time alone. The reader must still see the new text, and must not write
  // its stale copy back over it.
  const QString relative = "Library/Dev23v23adr5.dpf";
  Put(relative, "[Device]\r\nDevName=Hala 1\r\n");
  TIniFile reader(PathOf(relative));
  // Makes the reader load the first version, so that it has a copy that can go stale.
  ASSERT_EQ(reader.ReadString("Device", "DevName", ""), "Hala 1");

  const QByteArray native = QFile::encodeName(PathOf(relative));
  // The times are taken before the rewrite so they can be put back afterwards.
  struct stat before {};
  ASSERT_EQ(::stat(native.constData(), &before), 0);
  QFile file(PathOf(relative));
  // ReadWrite opens without truncating, so the new text goes over the old one in the same inode.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.write("[Device]\r\nDevName=Hala 2\r\n");
  // Closing flushes the buffered text. It has to come before the times are set, or the late write
  // would move the modification time again.
  file.close();
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);

  EXPECT_EQ(reader.ReadString("Device", "DevName", ""), "Hala 2");
  // This write starts from the reader's view of the file. With a stale copy it would bring Hala 1
  // back.
  ASSERT_TRUE(reader.WriteString("B1", "Unit", "%"));
  EXPECT_EQ(Bytes(relative), "[Device]\r\nDevName=Hala 2\r\n[B1]\r\nUnit=%\r\n");
}

// Reading trims the blanks around name and value of the Foreign line, yet the line keeps them when
// the file is rewritten. A header followed by a comment still opens its section, and the line
// without an equals sign is not listed as a key.
TEST_F(IniFile, ForeignLinesAndCommentsStayAsTheyAre) {
  const QByteArray before =
      "; written by hand\r\n"
      "loose line before any section\r\n"
      "\r\n"
      "[Font]\r\n"
      "; the operator's font\r\n"
      ";Name=Arial was too wide\r\n"
      "Name=Tahoma\r\n"
      "Foreign = kept as it stands \r\n"
      "no equals sign here\r\n"
      "\r\n"
      "[ToolBars]  ; shown at start\r\n"
      "Widok=1\r\n";
  Put("Library/Main.cfg", before);
  TIniFile ini(PathOf("Library/Main.cfg"));
  EXPECT_EQ(ini.ReadString("Font", "Foreign", ""), "kept as it stands");
  // A commented-out line is no key, even with an equals sign in it.
  EXPECT_EQ(ini.ReadSection("Font"), QStringList({"Name", "Foreign"}));
  EXPECT_EQ(ini.ReadString("Font", "Name", ""), "Tahoma");
  EXPECT_EQ(ini.ReadInteger("toolbars", "Widok", 0), 1);

  // The commented-out ;Name line comes first in the section and must not be taken for the key to
  // update.
  ASSERT_TRUE(ini.WriteString("Font", "Name", "Verdana"));
  ASSERT_TRUE(ini.WriteInteger("Font", "Size", 9));  // new key: after the last one, not the gap
  EXPECT_EQ(Bytes("Library/Main.cfg"),
            "; written by hand\r\n"
            "loose line before any section\r\n"
            "\r\n"
            "[Font]\r\n"
            "; the operator's font\r\n"
            ";Name=Arial was too wide\r\n"
            "Name=Verdana\r\n"
            "Foreign = kept as it stands \r\n"
            "no equals sign here\r\n"
            "Size=9\r\n"
            "\r\n"
            "[ToolBars]  ; shown at start\r\n"
            "Widok=1\r\n");
}

// Changing one value rewrites all line ends, including those of untouched lines, and the last line
// gains the end it lacked.
TEST_F(IniFile, LinesEndInCrLfEvenWhenTheFileHadBareLf) {
  Put("Library/com.cfg", "[COM1]\nBaud=9600\nParity=0");  // no line end at all on the last line
  TIniFile ini(PathOf("Library/com.cfg"));
  EXPECT_EQ(ini.ReadInteger("COM1", "Baud", 0), 9600);
  // The default of -1 tells a value of 0 that was really read from a key that was not found.
  EXPECT_EQ(ini.ReadInteger("COM1", "Parity", -1), 0);
  ASSERT_TRUE(ini.WriteInteger("COM1", "Baud", 19200));
  EXPECT_EQ(Bytes("Library/com.cfg"), "[COM1]\r\nBaud=19200\r\nParity=0\r\n");
}

// The raw literal holds single backslashes. They are doubled in the expected bytes just because
// that is an ordinary C++ literal. The value also contains an equals sign, so a line must be split
// at its first one.
TEST_F(IniFile, TextsAreStoredAsTheyAreUpToTheEndOfTheLine) {
  TIniFile ini(PathOf("Library/Main.cfg"));
  // No escaping of backslashes, quotes, semicolons or equals signs inside a value.
  const QString value = R"(C:\Scopera\Library "a";b=c)";
  ASSERT_TRUE(ini.WriteString("Paths", "Dir", value));
  EXPECT_EQ(Bytes("Library/Main.cfg"), "[Paths]\r\nDir=C:\\Scopera\\Library \"a\";b=c\r\n");
  EXPECT_EQ(TIniFile(ini.FileName()).ReadString("paths", "dir", ""), value);
}

// CR and LF each become a blank, which is why two blanks stand where a line end was. Written
// unchanged, this name would add a section 1 with an Address key to the file.
TEST_F(IniFile, AValueIsOneLineWhateverItHolds) {
  TIniFile ini(PathOf("Library/tree.dtf"));
  ASSERT_TRUE(ini.WriteString("0", "Name", "Hala\r\n[1]\r\nAddress=7"));
  const TIniFile again(ini.FileName());
  EXPECT_EQ(again.ReadSections(), QStringList{"0"});
  EXPECT_EQ(again.ReadString("0", "Name", ""), "Hala  [1]  Address=7");
  EXPECT_FALSE(again.ValueExists("0", "Address"));
}

// Some of these texts do parse as floating-point values, and 1e999 is too large for a double.
// Since the result must be a finite number, the caller gets its default instead of NaN or
// infinity.
TEST_F(IniFile, FloatsThatAreNoNumbersReadAsTheDefault) {
  TIniFile ini(PathOf("Library/Main.cfg"));
  for (const char* text : {"nan", "NaN", "inf", "-inf", "1e999"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(ini.WriteString("System", "SavePeriod", text));
    EXPECT_EQ(ini.ReadFloat("System", "SavePeriod", 0.25), 0.25);
  }
}

// Writing gives 1 or 0, while reading takes the value as an integer: $10 is hexadecimal 16 and
// therefore true, and blanks around a 0 do not matter.
TEST_F(IniFile, BooleansAreOneOrZeroAndAnyNonZeroReadsTrue) {
  TIniFile ini(PathOf("Library/Main.cfg"));
  ASSERT_TRUE(ini.WriteBool("ToolBars", "Widok", true));
  ASSERT_TRUE(ini.WriteBool("ToolBars", "Kontroler", false));
  EXPECT_EQ(Bytes("Library/Main.cfg"), "[ToolBars]\r\nWidok=1\r\nKontroler=0\r\n");

  struct Case {
    const char* text;
    bool def;
    bool expected;
  };
  // Where the text is a number, the default is the opposite of the expected result, so falling
  // back to it would fail the case.
  const Case cases[] = {
      {"1", false, true},  {"0", true, false},    {"2", false, true},
      {"-1", false, true}, {"$10", false, true},  {" 0 ", true, false},
      {"tak", true, true}, {"tak", false, false},  // not a number: the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.def ? " def true" : " def false"));
    Put("Library/bool.cfg", QByteArray("[S]\r\nK=") + c.text + "\r\n");
    EXPECT_EQ(TIniFile(PathOf("Library/bool.cfg")).ReadBool("S", "K", c.def), c.expected);
  }
}

// A value is accepted whole or not at all: 12abc gives the default rather than 12, and a prefix
// without digits is no number. $1F is 1 * 16 + 15 = 31. The default of -5 equals none of the valid
// results.
TEST_F(IniFile, IntegersReadInDecimalOrHex) {
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"31", 31},    {"-12", -12}, {" 7 ", 7},   {"$1F", 31},
      {"$1f", 31},   {"0x1F", 31}, {"0X1f", 31}, {"2147483647", 2147483647},
      {"12abc", -5}, {"1.5", -5},  {"$", -5},    {"0x", -5},
      {"abc", -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Put("Library/int.cfg", QByteArray("[S]\r\nK=") + c.text + "\r\n");
    EXPECT_EQ(TIniFile(PathOf("Library/int.cfg")).ReadInteger("S", "K", -5), c.expected);
  }

  TIniFile ini(PathOf("Library/out.cfg"));
  // Prefixes are understood on reading, but written integers are plain decimal with a minus sign
  // where needed.
  ASSERT_TRUE(ini.WriteInteger("TFMain", "Left", -8));
  ASSERT_TRUE(ini.WriteInteger("TFMain", "Width", 1024));
  EXPECT_EQ(Bytes("Library/out.cfg"), "[TFMain]\r\nLeft=-8\r\nWidth=1024\r\n");
}

// The written text carries up to 15 significant digits, as one second in days shows: 1 / 86400
// becomes 1.15740740740741E-5. The decimal sign follows the current locale, so files from both
// kinds of machine have to be readable on either.
TEST_F(IniFile, FloatsAreWrittenInTheLocaleNotationAndReadInEither) {
  struct Case {
    const char* name;
    QLocale locale;
    double value;
    QByteArray written;
  };
  const Case cases[] = {
      {"C half", QLocale::c(), 0.5, "0.5"},
      {"Polish half", Polish(), 0.5, "0,5"},
      {"C negative", QLocale::c(), -12.25, "-12.25"},
      {"Polish negative", Polish(), -12.25, "-12,25"},
      {"C one second", QLocale::c(), 1.0 / 86400.0, "1.15740740740741E-5"},
      {"Polish one second", Polish(), 1.0 / 86400.0, "1,15740740740741E-5"},
      {"Polish whole", Polish(), 1234567.0, "1234567"},  // never digit grouping
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = QString("Library/%1.cfg").arg(c.name);
    {
      // The guard lives in its own block, so the locale used for writing is gone before a reading
      // locale is set.
      LocaleGuard locale(c.locale);
      ASSERT_TRUE(TIniFile(PathOf(file)).WriteFloat("Chart", "Span", c.value));
    }
    EXPECT_EQ(Bytes(file), ("[Chart]\r\nSpan=" + c.written + "\r\n").toStdString());
    // Whatever locale wrote it, both read it back.
    for (const QLocale& reading : {QLocale::c(), Polish()}) {
      LocaleGuard locale(reading);
      // Rounding to 15 digits can lose a little, so the comparison allows a relative difference of
      // 1e-14. The default of 99 lies far outside it for all the values used.
      EXPECT_NEAR(TIniFile(PathOf(file)).ReadFloat("Chart", "Span", 99), c.value,
                  std::abs(c.value) * 1e-14)
          << "read in " << reading.name().toStdString();
    }
  }
}

// Sections and keys are listed in file order. Deleting a key takes out its line, erasing a section
// takes the header with its lines, and both leave the neighbours as they were.
TEST_F(IniFile, SectionsAndKeysAreListedAndRemoved) {
  Put("Library/tree.dtf",
      "[Group1]\r\nName=Hala\r\nCount=2\r\n"
      "[Device5]\r\nAddress=5\r\nModel=23\r\nVersion=23\r\n"
      "[Group2]\r\nName=Biuro\r\n");
  TIniFile ini(PathOf("Library/tree.dtf"));

  EXPECT_EQ(ini.ReadSections(), QStringList({"Group1", "Device5", "Group2"}));
  EXPECT_EQ(ini.ReadSection("device5"), QStringList({"Address", "Model", "Version"}));
  EXPECT_TRUE(ini.ReadSection("Missing").isEmpty());

  ASSERT_TRUE(ini.DeleteKey("DEVICE5", "model"));
  EXPECT_FALSE(ini.ValueExists("Device5", "Model"));
  // Removing something that is not there counts as success, so callers need not ask first.
  EXPECT_TRUE(ini.DeleteKey("Device5", "NoSuchKey"));
  EXPECT_TRUE(ini.DeleteKey("NoSuchSection", "Model"));

  ASSERT_TRUE(ini.EraseSection("group1"));
  EXPECT_FALSE(ini.SectionExists("Group1"));
  EXPECT_TRUE(ini.EraseSection("NoSuchSection"));

  const std::string expected =
      "[Device5]\r\nAddress=5\r\nVersion=23\r\n"
      "[Group2]\r\nName=Biuro\r\n";
  EXPECT_EQ(Bytes("Library/tree.dtf"), expected);
  EXPECT_EQ(TIniFile(ini.FileName()).ReadSections(), QStringList({"Device5", "Group2"}));
}

}  // namespace
}  // namespace scopera
