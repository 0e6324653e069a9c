/*
 * Checks the layer between the program and the system: number and date texts, times as day counts,
 * the folders used, waiting while events run, and code page 1250. Tables of cases are walked under
 * a trace that names the failing row. The locale, the environment and the time zone belong to the
 * whole process, so guards set them for one scope and put them back in reverse order. The waiting
 * tests measure real time, so their upper limits are wide enough for a busy machine.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <vector>

#include "link/port_map.h"
#include "platform/date_time.h"
#include "platform/message_pump.h"
#include "platform/number_text.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"
#include "support/temp_home.h"
#include "support/test_text.h"

namespace scopera {
namespace {

using testing::LocaleGuard;
using testing::Polish;
using testing::TempHome;

// Sets an environment variable for one scope and puts the old value back.
class EnvGuard {
 public:
  // The old state is read in the initializers, before the variable is overwritten in the body.
  EnvGuard(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
    qputenv(name, value);
    Changed();
  }
  // A variable that did not exist is removed again rather than left empty, since code that reads
  // it can tell the two apart.
  ~EnvGuard() {
    if (had_)
      qputenv(name_, previous_);
    else
      qunsetenv(name_);
    Changed();
  }

 private:
  void Changed() const {
    // The C library keeps the zone it last read from TZ. Without tzset, local times could still
    // follow the previous zone, both on entry and after the old value is restored.
    if (QByteArray(name_) == "TZ") tzset();
  }
  // Only the pointer is kept, so the name must outlive the guard; the tests pass literals.
  const char* name_;
  bool had_;
  QByteArray previous_;
};

// ---------------------------------------------------------------------------------------------
// Number texts

TEST(PlatformNumberText, TenthsShowOneDecimalInTheLocaleSeparator) {
  struct Case {
    int tenths;
    const char* c;
    const char* polish;
  };
  // The rows include both ends of a 16-bit register. For -5 the whole part is 0, which has no sign
  // of its own, so the minus has to be carried separately.
  const Case cases[] = {
      {215, "21.5", "21,5"},          {0, "0.0", "0,0"},
      {-5, "-0.5", "-0,5"},  // the sign survives below one
      {-255, "-25.5", "-25,5"},       {705, "70.5", "70,5"},
      {32767, "3276.7", "3276,7"},  // never digit grouping
      {-32768, "-3276.8", "-3276,8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tenths);
    {
      // Each guard has its own block, so the C locale is gone before the Polish one is set.
      LocaleGuard locale(QLocale::c());
      EXPECT_EQ(TenthsText(c.tenths), c.c);
    }
    {
      LocaleGuard locale(Polish());
      EXPECT_EQ(TenthsText(c.tenths), c.polish);
    }
  }
}

TEST(PlatformNumberText, FixedTextRoundsToTheGivenDecimals) {
  struct Case {
    double value;
    int decimals;
    const char* c;
    const char* polish;
  };
  // 99.96 to one decimal carries through to 100.0, whole values are padded with zeros or shown
  // without a separator at 0 decimals, and 1234.57 has no thousands separator.
  const Case cases[] = {
      {0.06, 1, "0.1", "0,1"},   {1234.5678, 2, "1234.57", "1234,57"},
      {-7.0, 1, "-7.0", "-7,0"}, {99.96, 1, "100.0", "100,0"},
      {12.0, 0, "12", "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    {
      LocaleGuard locale(QLocale::c());
      EXPECT_EQ(FixedText(c.value, c.decimals), c.c);
    }
    {
      LocaleGuard locale(Polish());
      EXPECT_EQ(FixedText(c.value, c.decimals), c.polish);
    }
  }
}

// The general 15-digit form: fixed while the decimal exponent lies in -4 ... 14, otherwise a
// mantissa and an exponent without "+" or leading zeros.
TEST(PlatformNumberText, FloatSettingUsesTheGeneralFifteenDigitForm) {
  struct Case {
    double value;
    const char* c;
    const char* polish;
  };
  // The rows lie on both sides of the switch. 10 seconds are 1.157E-4 of a day and stay fixed,
  // while 1 second is 1.157E-5 and takes the exponent. At the upper end, 123456789012345 has
  // exponent 14 and is written out, but 1E15 is not. A sixteenth digit is rounded away:
  // 1234567890123456 ends in ...346E15.
  const Case cases[] = {
      {0.0, "0", "0"},
      {0.5, "0.5", "0,5"},
      {0.1, "0.1", "0,1"},
      {-12.25, "-12.25", "-12,25"},
      {100.0, "100", "100"},
      {1.0 / 3.0, "0.333333333333333", "0,333333333333333"},
      {2.0 / 3.0, "0.666666666666667", "0,666666666666667"},
      {1.0 / 86400.0, "1.15740740740741E-5", "1,15740740740741E-5"},
      {-1.0 / 86400.0, "-1.15740740740741E-5", "-1,15740740740741E-5"},
      {2.0 / 86400.0, "2.31481481481481E-5", "2,31481481481481E-5"},
      {10.0 / 86400.0, "0.000115740740740741", "0,000115740740740741"},
      {0.0001, "0.0001", "0,0001"},
      {0.00005, "5E-5", "5E-5"},
      {123456789012345.0, "123456789012345", "123456789012345"},
      {1e15, "1E15", "1E15"},
      {1234567890123456.0, "1.23456789012346E15", "1,23456789012346E15"},
      {1e20, "1E20", "1E20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    {
      LocaleGuard locale(QLocale::c());
      EXPECT_EQ(FloatSettingText(c.value), c.c);
    }
    {
      LocaleGuard locale(Polish());
      EXPECT_EQ(FloatSettingText(c.value), c.polish);
    }
  }
}

TEST(PlatformNumberText, FloatSettingReadsEitherSeparatorInAnyLocale) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"0.5", true, 0.5},
      {"0,5", true, 0.5},
      {" -12,25 ", true, -12.25},
      {"1.15740740740741E-5", true, 1.15740740740741e-5},
      {"1,15740740740741E-5", true, 1.15740740740741e-5},
      {"5e-5", true, 5e-5},
      {"1E20", true, 1e20},
      {"", false, 0},
      {"abc", false, 0},
      {"1.2.3", false, 0},
      {"1,5x", false, 0},
  };
  // Settings written under one locale must be readable under another, so the whole table is read
  // twice.
  for (const QLocale& reading : {QLocale::c(), Polish()}) {
    LocaleGuard locale(reading);
    for (const Case& c : cases) {
      SCOPED_TRACE(reading.name().toStdString() + " '" + c.text + "'");
      // A value that no row contains, so a failed parse that still wrote to the output shows up,
      // even if it wrote 0.
      double value = -777;
      EXPECT_EQ(ParseFloatSetting(c.text, &value), c.ok);
      if (c.ok) {
        EXPECT_DOUBLE_EQ(value, c.value);
      } else {
        EXPECT_EQ(value, -777) << "a failed parse leaves the value alone";
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TDateTime

struct CalendarCase {
  const char* name;
  QDate date;
  QTime time;
  double days;  // counted by hand from 1899-12-30
};

// 1900 is no leap year; 1970-01-01 and 2000-01-01 are the well-known 25569 and 36526;
// 2007-01-01 is 107 years and 26 leap days after 1900-01-01 (day 2); 2021-03-28 is
// 14 years and 4 leap days after 2007-01-01, plus 31 + 28 + 27 days.
const CalendarCase kCalendar[] = {
    {"day zero", {1899, 12, 30}, {0, 0}, 0.0},
    {"noon of day one", {1899, 12, 31}, {12, 0}, 1.5},
    {"1900-01-01", {1900, 1, 1}, {0, 0}, 2.0},
    {"1900-02-28", {1900, 2, 28}, {0, 0}, 60.0},
    {"1900-03-01", {1900, 3, 1}, {0, 0}, 61.0},
    {"1970-01-01", {1970, 1, 1}, {0, 0}, 25569.0},
    {"2000-01-01 06:00", {2000, 1, 1}, {6, 0}, 36526.25},
    {"2007-01-01 08:05:09", {2007, 1, 1}, {8, 5, 9}, 39083.0 + 29109.0 / 86400.0},
    {"2007-01-01 08:05:09.250", {2007, 1, 1}, {8, 5, 9, 250}, 39083.0 + 29109.25 / 86400.0},
    // Wall-clock time on the day summer time starts in Warsaw (02:00 becomes 03:00).
    {"2021-03-28 03:30", {2021, 3, 28}, {3, 30}, 44283.0 + 3.5 / 24.0},
};

TEST(PlatformDateTime, LocalDateAndTimeCountDaysFrom1899) {
  EnvGuard tz("TZ", "Europe/Warsaw");
  for (const CalendarCase& c : kCalendar) {
    SCOPED_TRACE(c.name);
    const QDateTime local(c.date, c.time, Qt::LocalTime);
    // 1e-9 of a day is about 0.09 ms, finer than the milliseconds QTime holds.
    EXPECT_NEAR(ToTDateTime(local), c.days, 1e-9);
    const QDateTime back = FromTDateTime(c.days);
    EXPECT_EQ(back.date(), c.date);
    EXPECT_EQ(back.time(), c.time);
    EXPECT_EQ(back.timeSpec(), Qt::LocalTime);
  }
}

TEST(PlatformDateTime, UtcInputIsTakenAsLocalTime) {
  // 2007-01-01 07:05:09 UTC is 08:05:09 in Warsaw in winter.
  EnvGuard tz("TZ", "Europe/Warsaw");
  const QDateTime utc(QDate(2007, 1, 1), QTime(7, 5, 9), Qt::UTC);
  // The instant is converted to local time first. Taking the UTC digits as they are would give a
  // result one hour, or 1/24, too small.
  EXPECT_NEAR(ToTDateTime(utc), 39083.0 + 29109.0 / 86400.0, 1e-9);
}

TEST(PlatformDateTime, TimeJustBeforeMidnightRoundsIntoTheNextDay) {
  EnvGuard tz("TZ", "Europe/Warsaw");
  // The nearest millisecond is midnight itself, so rounding has to carry into the date. Cutting
  // instead would give 23:59:59.999 on the day before.
  const QDateTime next = FromTDateTime(3.0 - 0.0001 / 86400.0);  // 0.1 ms short of 1900-01-02
  EXPECT_EQ(next.date(), QDate(1900, 1, 2));
  EXPECT_EQ(next.time(), QTime(0, 0));
}

TEST(PlatformDateTime, NowIsLocalTime) {
  struct Case {
    const char* tz;
    double offsetHours;
  };
  // POSIX zone strings need no zone database: "<+14>-14" is fourteen hours east of UTC.
  const Case cases[] = {{"UTC0", 0}, {"<+14>-14", 14}, {"<-05>5", -5}, {"<+0530>-5:30", 5.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    EnvGuard tz("TZ", c.tz);
    const double utcDays = 25569.0 + QDateTime::currentMSecsSinceEpoch() / 86400000.0;
    // The clock is read separately for each side, so two seconds are allowed between them. The
    // smallest zone offset tested is far larger than that.
    EXPECT_NEAR(Now() - utcDays, c.offsetHours / 24.0, 2.0 / 86400.0);
    EXPECT_NEAR(Now(), ToTDateTime(QDateTime::currentDateTime()), 2.0 / 86400.0);
  }
}

TEST(PlatformDateTime, SpansAreFractionsOfADay) {
  // A quarter of a day is 21600 seconds, and 3600 single seconds must add up to 1/24.
  EXPECT_DOUBLE_EQ(SecondsToSpan(86400), 1.0);
  EXPECT_DOUBLE_EQ(SecondsToSpan(21600), 0.25);
  EXPECT_DOUBLE_EQ(kOneSecond * 3600, 1.0 / 24.0);
}

TEST(PlatformDateTime, LogTextsHaveNoZoneName) {
  LocaleGuard locale(Polish());
  // Qt's long time format can include the name of the zone, which must not get into these texts.
  EXPECT_EQ(LongTimeText(QTime(14, 5, 9)), "14:05:09");
  EXPECT_EQ(DateTimeText(QDateTime(QDate(2026, 12, 15), QTime(14, 5, 9))), "15.12.2026 14:05:09");
}

// ---------------------------------------------------------------------------------------------
// Program folder

TEST(PlatformProgramFolder, HomeVariableNamesTheFolder) {
  TempHome home;
  const QString root = QDir(home.Path()).absolutePath();  // no trailing slash
  EXPECT_EQ(ProgramFolder(), root + "/");
  // This has to stand before the LibraryDir call, because that call creates the folder.
  ASSERT_FALSE(QDir(root + "/Library").exists());
  EXPECT_EQ(LibraryDir(), root + "/Library/");
  EXPECT_TRUE(QDir(root + "/Library").exists()) << "created on first use";
  EXPECT_EQ(MonitoringDir(), root + "/Monitoring/");
  {
    // The inner guard covers the value for its own block only and then hands the test's folder
    // back.
    EnvGuard slash("SCOPERA_HOME", (root + "/").toLocal8Bit());
    EXPECT_EQ(ProgramFolder(), root + "/") << "no doubled slash";
  }
  {
    // A relative folder is resolved against the current directory. It does not exist, and the path
    // is formed all the same.
    EnvGuard relative("SCOPERA_HOME", "some/where");
    EXPECT_EQ(ProgramFolder(), QDir::currentPath() + "/some/where/");
  }
}

TEST(PlatformProgramFolder, WithoutHomeItIsTheExecutablesFolder) {
  // The guard is there only to remember the old value and restore it at the end. The line below
  // then removes the variable, since an empty one would not be the same as none.
  EnvGuard unset("SCOPERA_HOME", "");
  qunsetenv("SCOPERA_HOME");
  // On Linux this link leads to the running binary, which gives the expected folder without
  // relying on the code under test.
  const QString exe = QFile::symLinkTarget("/proc/self/exe");
  ASSERT_FALSE(exe.isEmpty());
  EXPECT_EQ(ProgramFolder(), QFileInfo(exe).absolutePath() + "/");
}

TEST(PlatformProgramFolder, InstalledMeansUnderUsrOrAFolderTheUserMayNotWrite) {  // #18
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // Creates the folder first and sets its mode afterwards. With a nested name such as usr/bin,
  // only the innermost folder gets that mode.
  const auto folder = [&](const char* name, QFile::Permissions mode) {
    const QString path = root.path() + "/" + name;
    QDir().mkpath(path);
    QFile::setPermissions(path, mode);
    return path;
  };
  const QFile::Permissions rwx = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  const QFile::Permissions rx = QFile::ReadOwner | QFile::ExeOwner;
  struct Case {
    const char* name;
    QString folder;
    bool installed;
  };
  // The last row shows that only a path beginning at /usr counts, not any folder with that name in
  // its path.
  std::vector<Case> cases = {
      {"/usr/bin", "/usr/bin", true},
      {"/usr/local/bin", "/usr/local/bin", true},
      {"a build folder of ours", folder("build", rwx), false},
      {"a folder of ours without write permission", folder("readonly", rx), true},
      {"a folder named usr elsewhere", folder("usr/bin", rwx), false},
  };
  // Root may write anywhere, so only the permission bits tell its installed folders apart.
  if (geteuid() == 0) {
    const QString other = folder("other", rwx | QFile::ReadOther | QFile::ExeOther);
    const QString shared = folder("shared", rwx | QFile::ReadOther | QFile::WriteOther |
                                                 QFile::ExeOther);
    ASSERT_EQ(chown(QFile::encodeName(other).constData(), 65534, 65534), 0);
    ASSERT_EQ(chown(QFile::encodeName(shared).constData(), 65534, 65534), 0);
    cases.push_back({"another user's folder others may not write", other, true});
    cases.push_back({"another user's folder anyone may write", shared, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsInstalledLocation(c.folder), c.installed);
  }
  // The write permission is given back before the temporary folder is removed at the end of the
  // scope.
  QFile::setPermissions(root.path() + "/readonly", rwx);
}

TEST(PlatformProgramFolder, DataFolderIsScoperaInTheUsersDataLocation) {  // #18
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  EnvGuard homeVariable("HOME", home.path().toLocal8Bit());
  EnvGuard xdg("XDG_DATA_HOME", "");
  // Removes the variable so that the default location under HOME is used; the guard above still
  // restores whatever was set before.
  qunsetenv("XDG_DATA_HOME");
  EXPECT_EQ(DataFolder(), home.path() + "/.local/share/scopera/");
  // A second guard on the same variable. It is destroyed first and removes the variable again,
  // after which the earlier guard puts back the original value.
  EnvGuard xdgSet("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
  EXPECT_EQ(DataFolder(), home.path() + "/data/scopera/");
}

TEST(PlatformProgramFolder, NewDataFolderGetsItsFoldersAndAPortsMapThatMapsNothing) {  // #18
  TempHome home;  // the data folder stands in as the program folder
  // Taken before any map exists, as the standard against which the freshly written map is
  // compared.
  const QString withoutMap = ResolvePortPath(1);
  ASSERT_TRUE(PrepareDataFolder(home.Path()));
  EXPECT_TRUE(QDir(home.Path("Library")).exists());
  EXPECT_TRUE(QDir(home.Path("Monitoring")).exists());
  const QByteArray map = home.ReadFile("Library/ports.map");
  EXPECT_TRUE(map.contains("COM1=/dev/ttyUSB0")) << "the form is shown";
  EXPECT_TRUE(map.contains("dialout"));
  // The example line for COM1 is present in the text, yet the port resolves as it did without a
  // map, so the example has to be inactive.
  EXPECT_EQ(ResolvePortPath(1), withoutMap) << "its example maps no port";

  home.WriteFile("Library/ports.map", "COM1=/dev/ttyUSB3\n");
  ASSERT_TRUE(PrepareDataFolder(home.Path())) << "a second start";
  EXPECT_EQ(home.ReadFile("Library/ports.map"), "COM1=/dev/ttyUSB3\n") << "the user's map is kept";
  // Port 1 was already resolved twice above, so this also shows that a changed map takes effect
  // within the same run.
  EXPECT_EQ(ResolvePortPath(1), "/dev/ttyUSB3");
}

// ---------------------------------------------------------------------------------------------
// Message pumping

TEST(PlatformPump, TimerFiresInsideTheWait) {
  bool fired = false;
  QTimer::singleShot(30, [&] { fired = true; });
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(PumpUntil([&] { return fired; }, 5000));
  // Qt's default timers may fire a little early, so slightly less than the 30 ms is accepted.
  EXPECT_GE(clock.elapsed(), 25);
  EXPECT_LT(clock.elapsed(), 2000) << "returns soon after the condition holds";
}

TEST(PlatformPump, TimeLimitIsRespected) {
  bool fired = false;
  // A timer object rather than a static single shot: its destructor stops it, so it cannot fire
  // later, during another test, into a variable that is gone.
  QTimer late;
  late.setSingleShot(true);
  QObject::connect(&late, &QTimer::timeout, [&] { fired = true; });
  late.start(1500);
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(PumpUntil([&] { return fired; }, 100));
  // Together with the next line this holds the wait to its own limit of 100 ms and shows that it
  // did not stay for the timer at 1500 ms.
  EXPECT_GE(clock.elapsed(), 100);
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_FALSE(fired);
}

TEST(PlatformPump, ConditionAlreadyTrueReturnsAtOnce) {
  QElapsedTimer clock;
  clock.start();
  // A limit of 0 still tests the condition once, so a condition that already holds gives true. One
  // that does not hold gives false without waiting.
  EXPECT_TRUE(PumpUntil([] { return true; }, 0));
  EXPECT_TRUE(PumpUntil([] { return true; }, 5000));
  EXPECT_FALSE(PumpUntil([] { return false; }, 0));
  EXPECT_LT(clock.elapsed(), 500);
}

TEST(PlatformPump, NegativeLimitWaitsForTheCondition) {
  bool fired = false;
  QTimer::singleShot(50, [&] { fired = true; });
  // With a negative limit there is no time-out, so only the timer ends this wait. If events did
  // not run inside it, the test would hang.
  EXPECT_TRUE(PumpUntil([&] { return fired; }, -1));
}

TEST(PlatformPump, PumpForRunsTimersForTheWholeTime) {
  int ticks = 0;
  QTimer periodic;
  QObject::connect(&periodic, &QTimer::timeout, [&] { ++ticks; });
  periodic.start(10);
  QElapsedTimer clock;
  clock.start();
  PumpFor(200);
  // Read before the timer is stopped, so that the figure covers the wait alone.
  const qint64 elapsed = clock.elapsed();
  periodic.stop();
  EXPECT_GE(elapsed, 200);
  EXPECT_LT(elapsed, 1500);
  // About twenty ticks fit into 200 ms. Five are enough to show a timer that keeps running, with
  // room for a slow machine.
  EXPECT_GE(ticks, 5) << "a 10 ms timer keeps ticking during a 200 ms wait";
}

// ---------------------------------------------------------------------------------------------
// Code page 1250

TEST(PlatformCodec, PolishLettersMapToWindows1250) {
  struct Case {
    const char* letter;  // UTF-8
    unsigned char byte;
  };
  // Each letter takes two bytes in UTF-8 and one in code page 1250, so bytes passed through
  // unconverted would fail in both directions.
  const Case cases[] = {
      {"ą", 0xB9}, {"ć", 0xE6}, {"ę", 0xEA}, {"ł", 0xB3}, {"ń", 0xF1}, {"ó", 0xF3}, {"ś", 0x9C},
      {"ź", 0x9F}, {"ż", 0xBF}, {"Ą", 0xA5}, {"Ć", 0xC6}, {"Ę", 0xCA}, {"Ł", 0xA3}, {"Ń", 0xD1},
      {"Ó", 0xD3}, {"Ś", 0x8C}, {"Ź", 0x8F}, {"Ż", 0xAF}, {"°", 0xB0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    const QString letter = QString::fromUtf8(c.letter);
    EXPECT_EQ(ToCp1250(letter), QByteArray(1, char(c.byte)));
    EXPECT_EQ(FromCp1250(QByteArray(1, char(c.byte))), letter);
  }
}

TEST(PlatformCodec, WholeTextsRoundTrip) {
  const QString text = QString::fromUtf8("Wentylator wyciągu 21,5°C; Zażółć gęślą jaźń\r\n");
  const QByteArray bytes = ToCp1250(text);
  EXPECT_EQ(bytes.size(), text.size()) << "one byte per character";
  // Nineteen characters reach just past the first Polish letter. The escape \xB9 ends there
  // because g is not a hexadecimal digit.
  EXPECT_EQ(bytes.left(19), QByteArray("Wentylator wyci\xB9gu "));
  EXPECT_EQ(FromCp1250(bytes), text);
  // Repeated use of the converters must not carry state from one call into the next.
  EXPECT_EQ(FromCp1250(ToCp1250(text)), text);
  // A null text gives no bytes at all, not a terminating zero.
  EXPECT_EQ(ToCp1250(QString()), QByteArray());
}

}  // namespace
}  // namespace scopera
