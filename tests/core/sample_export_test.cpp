/*
 * Writes sample files of raw records, exports them with ExportCsv and compares the resulting text
 * byte for byte; the last tests check the number and time formatters on their own against Qt's
 * formatting. A test of the export sets the register counts, stores device_5.irm through
 * PutSamples, runs the export and reads device_5.csv back through Exported. The fixture keeps the
 * device, its controller and a Polish locale alive for the whole test. Counts, names and samples
 * must be in place before the export, because the header and the columns are made from them.
 */
#include "devices/sample_export.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTime>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

#include "devices/device.h"
#include "devices/sample_record.h"
#include "link/controller.h"
#include "platform/text_codec.h"
#include "support/link_rig.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::LinkRig;
using testing::LocaleGuard;
using testing::Polish;

// 5 March 2024 is day 45356 counted from 30 December 1899. In the expected texts "\260" is the
// degree sign of code page 1250 (0xB0), "\xB9" is "ą" and "\xF3" is "ó".
constexpr int kMarch5 = 45356;

// A time is a day number plus the fraction of the day gone by: 12:00:00 adds 43200000 / 86400000 =
// 0.5, and 14:05:09 adds 50709 / 86400, about 0.58691.
TDateTime At(int day, int hour, int minute, int second, int ms = 0) {
  return day + (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + ms) / 86400000.0;
}

TSampleRecord Sample(TDateTime time) {
  TSampleRecord record;
  record.SampleTime = time;
  return record;
}

// Copies the records as they lie in memory, one after another without a separator, which is the
// layout the tests use for a sample file.
QByteArray Bytes(std::initializer_list<TSampleRecord> records) {
  QByteArray bytes;
  for (const TSampleRecord& record : records) {
    // The old size is where the new record begins, so it must be taken before the resize.
    const int at = bytes.size();
    bytes.resize(at + int(sizeof record));
    std::memcpy(bytes.data() + at, &record, sizeof record);
  }
  return bytes;
}

// Converts to std::string so that a failed comparison prints readable text.
std::string Text(const QByteArray& bytes) {
  return bytes.toStdString();
}

class SampleExport : public ::testing::Test {
 protected:
  // device_ is built from the controller in rig_, so rig_ has to stay declared before device_. The
  // folder is made here because the export does not create it.
  SampleExport() : device_(5, rig_.Controller.get()) {
    QDir().mkpath(rig_.Controller->SampleFolder);
  }

  // Counts in the order B, X, P, Y; the catalogue comes from an empty profile.
  void Registers(int inB, int inX, int outP, int outY) {
    // The counts not exported are set to 0. The counts come before SetModel, after which the names
    // and units of the columns can be changed through RegInfo.
    device_.SetRegisterCounts(inB, inX, 0, outY, 0, 0, outP);
    device_.SetModel(240);
  }
  void PutSamples(const QByteArray& bytes) const {
    rig_.Home.WriteFile("Monitoring/device_5.irm", bytes);
  }
  std::string Exported() const { return Text(rig_.Home.ReadFile("Monitoring/device_5.csv")); }

  LinkRig rig_;
  // Gives the decimal comma and the Polish date in the expected texts. A test that needs another
  // locale puts a further guard over this one.
  LocaleGuard polish_{Polish()};
  TKVRDevice device_;
};

// ---------------------------------------------------------------------------------------------
// The export file

TEST_F(SampleExport, EmptySampleFileGivesTheHeaderOnly) {
  Registers(1, 1, 0, 0);
  device_.RegInfo(kSlotB)->SetShort("Tn");
  PutSamples({});

  EXPECT_TRUE(ExportCsv(device_));
  // Each column ends with a tab, the last one too. The degree sign is written in octal because
  // "\xB0C" would be read as a single hexadecimal escape, C being a hexadecimal digit.
  EXPECT_EQ(Exported(), "Czas\tB1 - Tn [\260C]\tX1 [%]\t\r\n");
}

TEST_F(SampleExport, HeaderListsBThenXThenPThenYInCodePage1250) {
  Registers(2, 1, 1, 2);
  // "ą" is the single byte 0xB9 in the export but two bytes in this UTF-8 source, so the
  // comparison also proves the conversion.
  device_.RegInfo(kSlotB + 1)->SetShort(QString::fromUtf8("Wyciąg"));
  device_.RegInfo(kSlotP)->SetShort(QString::fromUtf8("Zawór"));
  device_.RegInfo(kSlotP)->SetUnit("");  // the brackets stay
  device_.RegInfo(kSlotY + 1)->SetShort("Went");
  PutSamples({});

  EXPECT_TRUE(ExportCsv(device_));
  EXPECT_EQ(Exported(),
            "Czas\tB1 [\260C]\tB2 - Wyci\xB9g [\260C]\tX1 [%]\tP1 - Zaw\xF3r []\tY1 [%]\t"
            "Y2 - Went [%]\t\r\n");
}

// Register counts known before the profile is loaded still give every column, named by its key.
TEST_F(SampleExport, CountsWithoutACatalogueStillGiveEveryColumn) {
  // SetModel is not called, so no units are known: the brackets stay empty, while 706 still
  // becomes a word and 5 still becomes 0,5.
  device_.SetRegisterCounts(1, 0, 0, 1, 0, 0, 0);
  TSampleRecord record = Sample(At(kMarch5, 14, 5, 9));
  record.B[0] = 706;
  record.Y[0] = 5;
  PutSamples(Bytes({record}));

  EXPECT_TRUE(ExportCsv(device_));
  EXPECT_EQ(Exported(), "Czas\tB1 []\tY1 []\t\r\n5.03.2024 14:05:09\tWYSOKI\t0,5\t\r\n");
}

TEST_F(SampleExport, ValuesFollowTheHeaderAndOnlyTheCountedRegisters) {
  Registers(2, 1, 1, 1);
  TSampleRecord record = Sample(At(kMarch5, 14, 5, 9));
  record.B[0] = 215;
  record.B[1] = -5;
  record.B[2] = 111;  // beyond InB: not exported
  record.X[0] = 0;
  record.X[1] = 222;
  // The lowest 16-bit value is a plain number in a P column; only B values turn into words.
  record.P[0] = -32768;
  record.Y[0] = 32767;
  record.SV[0] = 333;  // set values are not exported
  PutSamples(Bytes({record}));

  EXPECT_TRUE(ExportCsv(device_));
  EXPECT_EQ(Exported(),
            "Czas\tB1 [\260C]\tB2 [\260C]\tX1 [%]\tP1 [%]\tY1 [%]\t\r\n"
            "5.03.2024 14:05:09\t21,5\t-0,5\t0,0\t-3276,8\t3276,7\t\r\n");
}

TEST_F(SampleExport, BValuesBeyondTheSensorRangeAreWordsXValuesStayNumbers) {
  Registers(1, 1, 0, 0);
  QByteArray samples;
  // The values on both sides of each limit: 705 is the last number and 706 the first "WYSOKI",
  // -255 the last number and -256 the first "NISKI". The two ends of the 16-bit range follow.
  for (int value : {706, 705, -255, -256, 32767, -32768}) {
    TSampleRecord record = Sample(At(kMarch5, 8, 0, 0));
    record.B[0] = int16_t(value);
    record.X[0] = int16_t(value);
    samples += Bytes({record});
  }
  PutSamples(samples);

  EXPECT_TRUE(ExportCsv(device_));
  EXPECT_EQ(Exported(),
            "Czas\tB1 [\260C]\tX1 [%]\t\r\n"
            "5.03.2024 08:00:00\tWYSOKI\t70,6\t\r\n"
            "5.03.2024 08:00:00\t70,5\t70,5\t\r\n"
            "5.03.2024 08:00:00\t-25,5\t-25,5\t\r\n"
            "5.03.2024 08:00:00\tNISKI\t-25,6\t\r\n"
            "5.03.2024 08:00:00\tWYSOKI\t3276,7\t\r\n"
            "5.03.2024 08:00:00\tNISKI\t-3276,8\t\r\n");
}

TEST_F(SampleExport, TimeIsLeftOutAtMidnightExactly) {
  Registers(0, 0, 0, 0);
  // Times count in whole milliseconds: 999 ms after 23:59:59 still shows 23:59:59, but 0.9996 s is
  // rounded to 1000 ms and so becomes midnight of the 6th, shown as a date alone.
  PutSamples(Bytes({
      Sample(At(kMarch5, 0, 0, 0)),  // the date alone
      Sample(At(kMarch5, 0, 0, 1)),
      Sample(At(kMarch5, 0, 0, 0, 1)),                   // a millisecond past: the time is shown
      Sample(At(kMarch5, 23, 59, 59, 999)),              // seconds are cut, not rounded
      Sample(At(kMarch5, 23, 59, 59) + 0.9996 / 86400),  // rounds to the next midnight
  }));

  EXPECT_TRUE(ExportCsv(device_));
  EXPECT_EQ(Exported(),
            "Czas\t\r\n"
            "5.03.2024\t\r\n"
            "5.03.2024 00:00:01\t\r\n"
            "5.03.2024 00:00:00\t\r\n"
            "5.03.2024 23:59:59\t\r\n"
            "6.03.2024\t\r\n");
}

// A wrapped file starts with its physically first record, not its oldest; the date follows each
// record back and forth across days.
TEST_F(SampleExport, WrappedFileIsWrittenInPhysicalOrder) {
  Registers(1, 0, 0, 0);
  QByteArray samples;
  // The two newest records come first and the three older ones after them, as in a file whose
  // writing has started again from the front.
  const TDateTime times[] = {At(kMarch5 + 3, 23, 59, 59), At(kMarch5 + 4, 0, 0, 0),
                             At(kMarch5, 12, 0, 0), At(kMarch5 + 1, 12, 0, 0),
                             At(kMarch5 + 2, 12, 0, 0)};
  // Numbers the records from 1,0 to 1,4 in file order, so a sorted export would be seen in the
  // values as well as in the dates.
  int16_t value = 10;
  for (TDateTime time : times) {
    TSampleRecord record = Sample(time);
    record.B[0] = value++;
    samples += Bytes({record});
  }
  PutSamples(samples);

  EXPECT_TRUE(ExportCsv(device_));
  EXPECT_EQ(Exported(),
            "Czas\tB1 [\260C]\t\r\n"
            "8.03.2024 23:59:59\t1,0\t\r\n"
            "9.03.2024\t1,1\t\r\n"
            "5.03.2024 12:00:00\t1,2\t\r\n"
            "6.03.2024 12:00:00\t1,3\t\r\n"
            "7.03.2024 12:00:00\t1,4\t\r\n");
}

// A write cut short by a power loss leaves part of a record at the end.
TEST_F(SampleExport, TornTailIsIgnored) {
  Registers(1, 0, 0, 0);
  TSampleRecord first = Sample(At(kMarch5, 10, 0, 0));
  first.B[0] = 1;
  TSampleRecord second = Sample(At(kMarch5, 10, 0, 1));
  second.B[0] = 2;
  TSampleRecord torn = Sample(At(kMarch5, 10, 0, 2));
  torn.B[0] = 3;
  // Adds the first 100 bytes of a third record, which must be fewer than a whole one. If the tail
  // were taken for a record, a line with 0,3 would appear.
  PutSamples(Bytes({first, second}) + Bytes({torn}).left(100));

  EXPECT_TRUE(ExportCsv(device_));
  EXPECT_EQ(Exported(),
            "Czas\tB1 [\260C]\t\r\n"
            "5.03.2024 10:00:00\t0,1\t\r\n"
            "5.03.2024 10:00:01\t0,2\t\r\n");
}

TEST_F(SampleExport, MissingSampleFileLeavesAnEmptyExport) {
  Registers(1, 1, 0, 0);
  // An old export must not remain and pass for the result of this one.
  rig_.Home.WriteFile("Monitoring/device_5.csv", "an earlier export\r\n");

  QString error;
  // A false result with an empty error tells the caller that there was nothing to export; a
  // failure of the disk fills in the text.
  EXPECT_FALSE(ExportCsv(device_, &error));
  EXPECT_TRUE(error.isEmpty()) << "no sample file is no error of the disk";
  EXPECT_TRUE(QFile::exists(rig_.Controller->SampleFolder + "device_5.csv"));
  EXPECT_EQ(Exported(), "");
}

TEST_F(SampleExport, ExportThatCannotBeWrittenSaysWhy) {
  Registers(1, 1, 0, 0);
  // No sample file is stored here either, so the message has to come from the export's own file,
  // which cannot be opened because a folder bears its name.
  QDir().mkpath(rig_.Controller->SampleFolder + "device_5.csv");  // in the export's way
  QString error;
  EXPECT_FALSE(ExportCsv(device_, &error));
  EXPECT_TRUE(error.contains("device_5.csv")) << error.toStdString();
}

TEST_F(SampleExport, EarlierExportIsReplaced) {
  Registers(0, 1, 0, 0);
  // Longer than the new text, so bytes left over from the old file would show at its end.
  rig_.Home.WriteFile("Monitoring/device_5.csv", QByteArray(1000, 'x'));
  PutSamples(Bytes({Sample(At(kMarch5, 9, 30, 0))}));

  EXPECT_TRUE(ExportCsv(device_));
  EXPECT_EQ(Exported(), "Czas\tX1 [%]\t\r\n5.03.2024 09:30:00\t0,0\t\r\n");
}

// The date and the time are the locale's short date and long time, the decimal separator the
// locale's; the long time's time-zone name is left out.
TEST_F(SampleExport, DateTimeAndSeparatorFollowTheLocale) {
  Registers(1, 1, 0, 0);
  // An afternoon hour, so that the twelve-hour clock of the US locale differs from the others:
  // 14:05:09 becomes 2:05:09 PM.
  TSampleRecord record = Sample(At(kMarch5, 14, 5, 9));
  record.B[0] = 215;
  record.X[0] = -5;
  PutSamples(Bytes({record}));
  struct Case {
    const char* name;
    QLocale locale;
    const char* line;
  };
  const Case cases[] = {
      {"Polish", Polish(), "5.03.2024 14:05:09\t21,5\t-0,5\t\r\n"},
      {"English US", QLocale(QLocale::English, QLocale::UnitedStates),
       "3/5/24 2:05:09 PM\t21.5\t-0.5\t\r\n"},
      {"German", QLocale(QLocale::German, QLocale::Germany), "05.03.24 14:05:09\t21,5\t-0,5\t\r\n"},
      {"C", QLocale::c(), "5 Mar 2024 14:05:09\t21.5\t-0.5\t\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one round of the loop, so each case starts again from the fixture's locale.
    LocaleGuard locale(c.locale);
    EXPECT_TRUE(ExportCsv(device_));
    // The header is the same in each case; only the record's line follows the locale.
    EXPECT_EQ(Exported(), "Czas\tB1 [\260C]\tX1 [%]\t\r\n" + std::string(c.line));
  }
}

// Far more records than one read or one write takes, across several midnights.
TEST_F(SampleExport, LongFileIsExportedWhole) {
  Registers(1, 1, 0, 0);
  // 10000 steps of 36 s make 360000 s, a little over four days, so the dates run from 5 to 9
  // March.
  constexpr int kRecords = 10000;
  constexpr int kStepSeconds = 36;  // 2400 steps a day, so some samples fall on midnight
  // The sign is written separately because whole-number division loses it: -5 / 10 is 0, yet the
  // text must be -0,5.
  auto tenths = [](int value) {
    return (value < 0 ? "-" : "") + std::to_string(std::abs(value) / 10) + "," +
           std::to_string(std::abs(value) % 10);
  };
  QByteArray samples;
  std::string expected = "Czas\tB1 [\260C]\tX1 [%]\t\r\n";
  for (int i = 0; i < kRecords; ++i) {
    const int seconds = i * kStepSeconds;
    const int ofDay = seconds % 86400;
    // Runs from -300 to 799 and starts again, so it passes both limits beyond which a B value
    // becomes a word.
    const int b = i % 1100 - 300;
    TSampleRecord record = Sample(kMarch5 + seconds / 86400.0);
    record.B[0] = int16_t(b);
    record.X[0] = int16_t(-i);
    samples += Bytes({record});

    // The day stays between 5 and 9, so one digit is enough and the month never changes.
    expected += std::to_string(5 + seconds / 86400) + ".03.2024";
    // True for all but records 0, 2400, 4800, 7200 and 9600, which fall on midnight and show only
    // the date.
    if (ofDay != 0)
      expected += QString::asprintf(" %02d:%02d:%02d", ofDay / 3600, ofDay / 60 % 60, ofDay % 60)
                      .toStdString();
    expected += '\t';
    expected += b >= 706 ? "WYSOKI" : b < -255 ? "NISKI" : tenths(b);
    expected += "\t" + tenths(-i) + "\t\r\n";
  }
  PutSamples(samples);

  EXPECT_TRUE(ExportCsv(device_));
  // Line by line, so that a fault shows the first wrong line rather than half a megabyte.
  const QList<QByteArray> lines = QByteArray::fromStdString(Exported()).split('\n');
  const QList<QByteArray> expectedLines = QByteArray::fromStdString(expected).split('\n');
  // Must hold before the loop, which uses one index for both lists.
  ASSERT_EQ(lines.size(), expectedLines.size());
  for (int i = 0; i < lines.size(); ++i)
    ASSERT_EQ(Text(lines[i]), Text(expectedLines[i])) << "line " << i + 1;
}

// The I/O errors that would otherwise escape the export end in false.
TEST_F(SampleExport, ExportThatCannotBeWrittenReportsFalse) {
  Registers(1, 0, 0, 0);
  PutSamples(Bytes({Sample(At(kMarch5, 10, 0, 0))}));
  // A copy, since the loop below changes SampleFolder while the later cases still need the
  // original path.
  const QString folder = rig_.Controller->SampleFolder;
  struct Case {
    const char* name;
    QString sampleFolder;
    std::function<bool()> prepare;  // false: the case cannot be set up here
  };
  // The order matters: the second case leaves a folder named device_5.csv, which the third removes
  // before it puts a link in its place.
  const Case cases[] = {
      {"folder missing", rig_.Home.Path("Nowhere/"), [] { return true; }},
      {"export is a folder", folder, [&] { return QDir().mkpath(folder + "device_5.csv"); }},
      {"disk full", folder,
       [&] {
         QDir(folder + "device_5.csv").removeRecursively();
         // On Linux /dev/full can be opened, but writing to it fails for lack of space, so this
         // case reaches the error only once data is written out.
         return QFile::exists("/dev/full") && QFile::link("/dev/full", folder + "device_5.csv");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.prepare()) {
      // A case that cannot be set up counts as a failure, but the remaining ones still run.
      ADD_FAILURE() << "could not prepare the case";
      continue;
    }
    rig_.Controller->SampleFolder = c.sampleFolder;
    EXPECT_FALSE(ExportCsv(device_));
  }
  EXPECT_FALSE(QDir(rig_.Home.Path("Nowhere")).exists()) << "the export creates no folder";
}

// ---------------------------------------------------------------------------------------------
// Its formatters, against the slow way of getting the same text

TEST(SampleExportText, TenthsMatchTheFixedFormatForEverySixteenBitValue) {
  for (const QLocale& locale : {QLocale::c(), Polish()}) {
    SCOPED_TRACE(locale.name().toStdString());
    const QByteArray separator = ToCp1250(locale.decimalPoint());
    // The longest text, -3276,8, takes seven characters.
    char buffer[16];
    int mismatches = 0;
    for (int value = -32768; value <= 32767; ++value) {
      const QString reference =
          QString::number(value / 10.0, 'f', 1).replace('.', locale.decimalPoint());
      // AppendTenths returns the position after its last character, so the difference from the
      // start of the buffer is the length and no closing zero is needed.
      const QByteArray text(buffer, int(AppendTenths(buffer, value, separator) - buffer));
      // Counts each mismatch but prints only the first five, so that a general fault does not
      // flood the log with 65536 messages.
      if (text != ToCp1250(reference) && ++mismatches <= 5)
        ADD_FAILURE() << value << ": " << text.constData() << " instead of "
                      << reference.toStdString();
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(SampleExportText, TenthsOfHandPickedValues) {
  struct Case {
    int tenths;
    const char* text;
  };
  // -5 and 5 have no whole part and must still show the 0; -5 must also keep its minus sign.
  const Case cases[] = {{-5, "-0,5"},      {0, "0,0"},         {5, "0,5"},    {-10, "-1,0"},
                        {215, "21,5"},     {-255, "-25,5"},    {705, "70,5"}, {1000, "100,0"},
                        {32767, "3276,7"}, {-32768, "-3276,8"}};
  char buffer[16];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tenths);
    EXPECT_EQ(std::string(buffer, AppendTenths(buffer, c.tenths, ",")), c.text);
  }
}

TEST(SampleExportText, TimeFormatterWritesWhatQTimeWrites) {
  QStringList patterns;
  for (const QLocale& locale :
       {QLocale::c(), Polish(), QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::German, QLocale::Germany)}) {
    const QString longFormat = locale.timeFormat(QLocale::LongFormat);
    // The long format may contain the letter t for the time zone; the next entry drops it and the
    // space it leaves at the end.
    patterns << longFormat;                                 // the zone: QTime's own way
    patterns << QString(longFormat).remove('t').trimmed();  // as the export uses it
  }
  // Locales can share a pattern, and one without a zone gives the same text twice.
  patterns.removeDuplicates();
  // Harder patterns: AM/PM letters in mixed case, quoted text, a doubled quote, a quote left open,
  // repeated letters, milliseconds, a letter outside ASCII, and date letters that mean nothing to
  // a time.
  patterns << "h:m:s ap"
           << "hh.mm.ss A"
           << "H 'Uhr' m"
           << "'o''clock' h Ap"
           << "'' hhh HHH mmm sss aP"
           << "h:mm a, 'unclosed"
           << "HH:mm:ss.zzz" << QString::fromUtf8("HH'ó'mm dMy");

  for (const QString& pattern : patterns) {
    SCOPED_TRACE(pattern.toStdString());
    // Built once for each pattern and used for all its times, so nothing may carry over from one
    // Append to the next.
    const TTimeFormatter formatter(pattern);
    int mismatches = 0;
    // Every hour and minute, and every second of a minute, since 7 and 60 have no common factor.
    for (int second = 0; second < 86400; second += 7) {
      const int ms = second * 1000 + (second % 7) * 137;
      // QTime gives Unicode text while the formatter appends bytes, so the reference is converted
      // to code page 1250 before the two are compared.
      const QByteArray reference = ToCp1250(QTime::fromMSecsSinceStartOfDay(ms).toString(pattern));
      QByteArray text;
      formatter.Append(text, ms);
      if (text != reference && ++mismatches <= 5)
        ADD_FAILURE() << ms << ": " << text.constData() << " instead of " << reference.constData();
    }
    EXPECT_EQ(mismatches, 0);
  }
}

}  // namespace
}  // namespace scopera
