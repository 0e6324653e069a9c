// The station installed like a desktop program: the tree `cmake --install` lays out, and the
// Debian package built from it, unpacked and run.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "install/run_program.h"

namespace scopera {
namespace {

using testing::RunProgram;
using testing::Tool;

// Installs the build into a temporary folder, builds the Debian package into another, and checks
// what an operator's machine would get. The expected file names, the menu entry's icon and the
// icon files are all built from this one id, so a change here must go together with the installed
// names. The tests of the tree go through InstallInto first and then read files below dest/usr.
// The package test runs cpack on the build folder instead, and starts the programs from the
// unpacked tree. Outside tools judge the desktop entry, the metainfo and the units.
const QString kId = "pl.kvr.scopera";

// Every file below `root`, sorted, one a line.
std::string FilesBelow(const QString& root) {
  QStringList files;
  // Hidden files count too, so a stray dot file makes the comparison with the expected list fail.
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files.append(QDir(root).relativeFilePath(it.next()));
  // A folder is walked in no promised order; sorting makes the result comparable with a list
  // sorted the same way.
  files.sort();
  return files.join('\n').toStdString();
}

// Keys of the [Desktop Entry] group.
QMap<QString, QString> DesktopKeys(const QString& path) {
  QFile file(path);
  QMap<QString, QString> keys;
  // An unreadable file gives an empty map, so the callers' comparisons with expected values fail
  // rather than this helper.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return keys;
  for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
    const int eq = line.indexOf('=');
    // Only the first '=' splits, so a value may hold more of them. Lines without one, such as
    // group headings, are skipped, and a repeated key keeps its last value.
    if (eq > 0 && !line.startsWith('#')) keys[line.left(eq)] = line.mid(eq + 1);
  }
  return keys;
}

// `cmake --install` of the build into `dest` with the prefix /usr.
::testing::AssertionResult InstallInto(const QTemporaryDir& dest) {
  if (!dest.isValid()) return ::testing::AssertionFailure() << "no temporary folder";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // CMake puts DESTDIR in front of the prefix, so /usr/bin/scopera lands in dest/usr/bin/scopera
  // and the machine's own /usr is left alone.
  env.insert("DESTDIR", dest.path());
  const auto install =
      RunProgram(CMAKE_COMMAND_PATH, {"--install", SCOPERA_BUILD_DIR, "--prefix", "/usr"}, env);
  if (install.exitCode != 0) return ::testing::AssertionFailure() << install.Says().toStdString();
  return ::testing::AssertionSuccess();
}

TEST(Install, TreeHoldsProgramsMenuEntryIconsMetainfoAndDocs) {  // #18
  QTemporaryDir dest;
  ASSERT_TRUE(InstallInto(dest));

  const QString usr = dest.path() + "/usr/";
  // The whole tree is compared, not just these names looked up, so a newly installed file has to
  // be added here as well.
  QStringList expected = {
      "bin/scopera",
      "bin/scopera-service",
      "bin/kvr-sim",
      "bin/scopera-reset-users",
      "lib/systemd/system/scopera.service",
      "lib/systemd/user/scopera.service",
      "share/applications/" + kId + ".desktop",
      "share/metainfo/" + kId + ".metainfo.xml",
      "share/icons/hicolor/scalable/apps/" + kId + ".svg",
      "share/icons/hicolor/48x48/apps/" + kId + ".png",
      "share/icons/hicolor/256x256/apps/" + kId + ".png",
      "share/doc/scopera/README.md",
      "share/doc/scopera/LICENSE",
      "share/doc/scopera/copyright",
  };
  expected.sort();
  EXPECT_EQ(FilesBelow(usr), expected.join('\n').toStdString())
      << "nothing missing, nothing else installed";
  for (const char* program : {"scopera", "scopera-service", "kvr-sim", "scopera-reset-users"}) {
    SCOPED_TRACE(program);
    EXPECT_TRUE(QFileInfo(usr + "bin/" + program).isExecutable());
  }

  const QString desktop = usr + "share/applications/" + kId + ".desktop";
  const auto validDesktop =
      RunProgram(Tool("desktop-file-validate", "desktop-file-utils"), {desktop});
  EXPECT_EQ(validDesktop.exitCode, 0) << validDesktop.Says().toStdString();
  // The text is searched besides the exit status, so a complaint that leaves the status at 0 still
  // fails the test.
  EXPECT_FALSE(validDesktop.Says().contains("error")) << validDesktop.Says().toStdString();
  EXPECT_FALSE(validDesktop.Says().contains("warning")) << validDesktop.Says().toStdString();
  const QMap<QString, QString> entry = DesktopKeys(desktop);
  EXPECT_EQ(entry["Exec"], "scopera");
  EXPECT_EQ(entry["Icon"], kId);
  EXPECT_EQ(entry["Categories"], "System;Monitor;");
  for (const char* key : {"Name", "Name[pl]", "Comment", "Comment[pl]"}) {
    SCOPED_TRACE(key);
    // Looking up a missing key in the map gives an empty string, so this catches both an absent
    // key and an empty value.
    EXPECT_FALSE(entry[key].isEmpty());
  }
  EXPECT_EQ(entry["Comment[pl]"], "Monitoring i sterowanie regulatorów KVR");

  for (const int size : {48, 256}) {
    SCOPED_TRACE(size);
    // %1 stands twice and one arg fills both: size 48 gives 48x48, and the second arg puts the id
    // in %2.
    const QImage icon(usr + QString("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kId));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(size, size));
    // The drawing: a rounded tile, so the corner stays clear and the middle is covered.
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    // For size 48 this is pixel (24, 24), which must be fully opaque.
    EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255);
  }

  const auto validMetainfo =
      RunProgram(Tool("appstreamcli", "appstream"),
                 {"validate", "--no-net", usr + "share/metainfo/" + kId + ".metainfo.xml"});
  EXPECT_EQ(validMetainfo.exitCode, 0) << validMetainfo.Says().toStdString();

  QFile readme(usr + "share/doc/scopera/README.md");
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  EXPECT_TRUE(readme.readAll().contains("\n## Install\n"));
}

// The service's units as installed, checked by systemd's own reader: every key known, every
// value valid, the program there. The units name their program without its folder (systemd looks
// in /usr/local/bin and /usr/bin); the copy checked here names the installed tree's instead, as
// this machine has no scopera-service of its own there.
TEST(Install, ServiceUnitsPassSystemdAnalyzeVerify) {  // #29
  QTemporaryDir dest;
  ASSERT_TRUE(InstallInto(dest));
  const QString usr = dest.path() + "/usr/";
  const QString analyze = Tool("systemd-analyze", "systemd");

  QTemporaryDir runtime;  // the user manager asks for a runtime folder of its own
  ASSERT_TRUE(runtime.isValid());
  // A runtime folder must belong to its user alone, with access for nobody else.
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  for (const char* scope : {"system", "user"}) {
    SCOPED_TRACE(scope);
    QFile unit(usr + "lib/systemd/" + scope + "/scopera.service");
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly | QIODevice::Text));
    QString text = QString::fromUtf8(unit.readAll());
    const QMap<QString, QString> service = DesktopKeys(unit.fileName());  // key=value lines
    EXPECT_EQ(service["Type"], "notify");
    EXPECT_EQ(service["Restart"], "on-failure");
    // Only the presence of a watchdog time is required, so its length can change without touching
    // this test.
    EXPECT_FALSE(service["WatchdogSec"].isEmpty());
    EXPECT_EQ(service["ExecStart"], "scopera-service");
    if (QString(scope) == "system") {
      EXPECT_EQ(service["SupplementaryGroups"], "dialout");
      EXPECT_EQ(service["User"], "scopera");
    }

    // The newlines on both sides tie the match to the whole line. A unit with any other ExecStart
    // stays unchanged here, and the check of ExecStart above reports it.
    text.replace("\nExecStart=scopera-service\n", "\nExecStart=" + usr + "bin/scopera-service\n");
    // Each scope gets its own folder because both copies must be called scopera.service, the name
    // systemd takes for the unit. The folder lies beside usr, outside the installed tree.
    QDir checked(dest.path() + "/checked-" + scope);
    ASSERT_TRUE(checked.mkpath("."));
    QFile copy(checked.filePath("scopera.service"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(text.toUtf8());
    // Closing writes out the buffered text before another process reads the file.
    copy.close();

    QProcessEnvironment verifyEnv = QProcessEnvironment::systemEnvironment();
    verifyEnv.insert("XDG_RUNTIME_DIR", runtime.path());
    QStringList arguments = {"--man=no", "verify", copy.fileName()};
    // The option goes in front of the verb and makes systemd-analyze check the unit as one of the
    // user manager.
    if (QString(scope) == "user") arguments.prepend("--user");
    const auto verify = RunProgram(analyze, arguments, verifyEnv);
    EXPECT_EQ(verify.exitCode, 0) << verify.Says().toStdString();
    // Unknown keys and bad values are only warnings to it, with status 0.
    EXPECT_TRUE(verify.Says().trimmed().isEmpty()) << verify.Says().toStdString();
  }
}

TEST(Package, DebianPackageRunsUnpackedAndDependsOnQt6) {  // #18
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  const auto pack = RunProgram(
      CPACK_COMMAND_PATH,
      {"-G", "DEB", "--config", SCOPERA_BUILD_DIR "/CPackConfig.cmake", "-B", out.path()});
  ASSERT_EQ(pack.exitCode, 0) << pack.Says().toStdString();
  const QStringList debs = QDir(out.path()).entryList({"*.deb"}, QDir::Files);
  // Must stop the test on failure, since debs[0] is used from here on.
  ASSERT_EQ(debs.size(), 1) << debs.join(' ').toStdString();
  // The prefix ends before the architecture, so the name fits on any machine.
  EXPECT_TRUE(debs[0].startsWith("scopera_3.1_")) << debs[0].toStdString();
  const QString deb = out.path() + "/" + debs[0];

  const QString dpkgDeb = Tool("dpkg-deb", "dpkg");
  // Reads one control field of the package; trimming drops the line end, so a field without text
  // compares as empty.
  const auto field = [&](const char* name) {
    return QString::fromUtf8(RunProgram(dpkgDeb, {"-f", deb, name}).out).trimmed();
  };
  const QString depends = field("Depends");
  for (const char* library : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6",
                              "libqt6serialport6", "libqt6multimedia6", "libcurl4"}) {
    SCOPED_TRACE(library);
    // The name must stand whole in the list: "libcurl4 (>= 7)" matches by the space after it,
    // while "libcurl4-dev" does not.
    const QRegularExpression named(QString("(^|, )%1( |,|$)").arg(library));
    EXPECT_TRUE(depends.contains(named)) << depends.toStdString();
  }
  EXPECT_TRUE(depends.contains("gstreamer1.0-plugins-good")) << "plays the alarm sound";
  EXPECT_TRUE(depends.contains("ca-certificates")) << "trusts mail servers and https hooks";
  EXPECT_TRUE(depends.contains(QRegularExpression("(^|, )libsystemd0( |,|$)")))
      << "the service's sd_notify: " << depends.toStdString();
  EXPECT_FALSE(field("Maintainer").isEmpty());
  EXPECT_EQ(field("Section"), "misc");
  EXPECT_EQ(field("Package"), "scopera");
  const QString description = field("Description");
  // The short description is the first line; the newline and space after it show that a longer
  // text follows.
  EXPECT_TRUE(description.startsWith("Operator station for KVR HVAC controllers\n "))
      << description.toStdString();
  // A semicolon separates the items of a CMake list, so one at the start of a line means the text
  // was joined as a list.
  EXPECT_FALSE(description.contains("\n ;")) << "lines of the text, not items of a list";

  const QString root = out.path() + "/root";
  // -x only unpacks the files: nothing is registered with dpkg and no install scripts run, so the
  // test needs no root rights.
  const auto unpack = RunProgram(dpkgDeb, {"-x", deb, root});
  ASSERT_EQ(unpack.exitCode, 0) << unpack.Says().toStdString();
  EXPECT_TRUE(QFile::exists(root + "/usr/share/applications/" + kId + ".desktop"));
  EXPECT_TRUE(QFile::exists(root + "/usr/share/icons/hicolor/48x48/apps/" + kId + ".png"));

  // Started from the unpacked tree, the programs use the libraries of this machine; a library that
  // cannot be loaded shows as a failed exit status.
  const auto version = RunProgram(root + "/usr/bin/scopera", {"--version"});
  EXPECT_EQ(version.exitCode, 0) << version.Says().toStdString();
  EXPECT_EQ(version.out, "KVR Scopera 3.1\n");
  const auto serviceVersion = RunProgram(root + "/usr/bin/scopera-service", {"--version"});
  EXPECT_EQ(serviceVersion.exitCode, 0) << serviceVersion.Says().toStdString();
  EXPECT_EQ(serviceVersion.out, "scopera-service 3.1\n");
  EXPECT_TRUE(QFile::exists(root + "/usr/lib/systemd/system/scopera.service"));
  const auto simHelp = RunProgram(root + "/usr/bin/kvr-sim", {"--help"});
  EXPECT_EQ(simHelp.exitCode, 0) << simHelp.Says().toStdString();
  EXPECT_TRUE(simHelp.out.startsWith("Usage: kvr-sim")) << simHelp.Says().toStdString();
}

}  // namespace
}  // namespace scopera
