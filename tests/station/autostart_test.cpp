// "Uruchamiaj przy logowaniu": the XDG autostart entry, its Exec line quoted as the desktop entry
// format asks, checked by desktop-file-validate, written and removed.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/autostart_entry.h"
#include "support/env_guard.h"

namespace scopera {
namespace {

using testing::EnvGuard;

// Checks the autostart entry at three levels: the quoting of single Exec arguments, whole entries
// built from awkward paths, and the file written to and removed from the autostart folder.
// Validate runs the desktop-file-validate tool on a file and returns its exit code with everything
// it printed, while ExecLine picks out the command for an exact comparison. The folder tests point
// XDG_CONFIG_HOME at a temporary directory, so the user's own autostart folder is not touched. An
// exit code of -1 stands for a validator that did not end normally.
struct Validation {
  int exitCode = -1;
  QString says;
};

Validation Validate(const QString& path) {
  const QString tool = QStandardPaths::findExecutable("desktop-file-validate");
  EXPECT_FALSE(tool.isEmpty()) << "desktop-file-validate is missing: scripts/setup installs "
                                  "desktop-file-utils";
  QProcess process;
  // Standard output and standard error are read as one text, so a complaint is found whichever
  // stream the tool uses.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(tool, {path});
  process.waitForFinished(30000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAll())};
}

// Returns what follows the five characters of "Exec=", still with its escapes, or a null string
// when the entry has no such line.
QString ExecLine(const QString& entry) {
  for (const QString& line : entry.split('\n'))
    if (line.startsWith("Exec=")) return line.mid(5);
  return QString();
}

// The expected texts are written out by hand from the format's rules: quotes around an argument
// with a reserved character; inside them \ before " ` $ and \; then every \ doubled by the
// string rules; % doubled.
TEST(Autostart, ExecArgumentsAreQuotedAsTheFormatAsks) {  // #29
  // The right column is C++ source, where each backslash is itself written twice. In "a$b" the
  // quoting puts one backslash before $ and the string rules double it, so the file holds two and
  // the source shows four. A single backslash in a path becomes two by quoting and four by the
  // string rules, so eight in the source. A percent sign is doubled but does not call for quotes.
  const struct {
    const char* argument;
    const char* written;
  } cases[] = {
      {"/usr/bin/scopera", "/usr/bin/scopera"},
      {"--tray", "--tray"},
      {"/opt/KVR Scopera/scopera", "\"/opt/KVR Scopera/scopera\""},
      {"/home/jan/a$b/scopera", "\"/home/jan/a\\\\$b/scopera\""},
      {"/tmp/say \"hi\"", "\"/tmp/say \\\\\"hi\\\\\"\""},
      {"/tmp/back\\slash", "\"/tmp/back\\\\\\\\slash\""},
      {"/tmp/`reboot`", "\"/tmp/\\\\`reboot\\\\`\""},
      {"/tmp/a;rm -rf ~", "\"/tmp/a;rm -rf ~\""},
      {"/tmp/50%", "/tmp/50%%"},
      {"SCOPERA_HOME=/srv/stacja 1", "\"SCOPERA_HOME=/srv/stacja 1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(DesktopExecArgument(QString::fromUtf8(c.argument)), QString::fromUtf8(c.written));
  }
  // An empty result is how a refusal is told; the caller must not put it into an entry as if it
  // were an argument.
  EXPECT_TRUE(DesktopExecArgument("/tmp/two\nlines").isEmpty()) << "a line break cannot be written";
}

TEST(Autostart, EntriesForAwkwardPathsPassTheValidator) {  // #29
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const struct {
    const char* name;
    QString program;
    QStringList settings;
  } cases[] = {
      {"installed", "/usr/bin/scopera", {}},
      {"a folder of its own",
       "/opt/KVR Scopera/scopera",
       {"SCOPERA_HOME=/srv/stacja $1", "SCOPERA_KEYRING=off"}},
      {"quotes and a backslash", "/tmp/\"x\"\\y/scopera", {"SCOPERA_HOME=/tmp/50%"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one file name, and Truncate keeps the tail of a longer entry from staying
    // behind a shorter one.
    const QString path = dir.filePath("entry.desktop");
    const QString text = AutostartEntry(c.program, c.settings);
    ASSERT_FALSE(text.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    // The file has to be closed before the validator runs, or the text could still be in the
    // buffer of this process.
    file.close();
    const Validation validation = Validate(path);
    EXPECT_EQ(validation.exitCode, 0) << validation.says.toStdString();
    // The printed text is searched as well, so a complaint that leaves the exit code at 0 still
    // fails the test.
    EXPECT_FALSE(validation.says.contains("error")) << validation.says.toStdString();
    EXPECT_FALSE(validation.says.contains("warning")) << validation.says.toStdString();
    EXPECT_TRUE(ExecLine(text).endsWith(" --tray"));
    // Settings are passed by starting the program through env. An entry without settings names the
    // program directly.
    EXPECT_EQ(ExecLine(text).startsWith("env "), !c.settings.isEmpty());
  }
  // Each setting and the program path are quoted on their own, so a space inside one does not
  // split it into two arguments.
  EXPECT_EQ(ExecLine(AutostartEntry("/opt/KVR Scopera/scopera", {"SCOPERA_HOME=/srv/a b"})),
            "env \"SCOPERA_HOME=/srv/a b\" \"/opt/KVR Scopera/scopera\" --tray");
  // One argument that cannot be written makes the whole entry empty, not an entry with that
  // argument left out.
  EXPECT_TRUE(AutostartEntry("/tmp/a\nb/scopera", {}).isEmpty());
}

class AutostartFolder : public ::testing::Test {
 protected:
  // SCOPERA_HOME and SCOPERA_KEYRING are the two program settings given a value here, and they are
  // the two that the Exec line expected in the next test carries.
  AutostartFolder()
      : config_("XDG_CONFIG_HOME", dir.path().toUtf8() + "/config"),
        home_("SCOPERA_HOME", "/srv/stacja 1"),
        registry_("SCOPERA_REGISTRY"),
        system_("SCOPERA_SYSTEM_DIR"),
        key_("SCOPERA_KEY_FILE"),
        keyring_("SCOPERA_KEYRING", "off") {}

  // Must stay declared before the guards: members are built in this order, and config_ already
  // uses the directory's path.
  QTemporaryDir dir;
  EnvGuard config_, home_, registry_, system_, key_, keyring_;
};

TEST_F(AutostartFolder, WrittenValidatedAndRemoved) {  // #29
  const QString path = dir.path() + "/config/autostart/pl.kvr.scopera.desktop";
  EXPECT_EQ(AutostartPath(), path);
  // The temporary directory starts empty, so WriteAutostart also has to make config/autostart on
  // its way.
  EXPECT_FALSE(AutostartEnabled());

  QString error;
  ASSERT_TRUE(WriteAutostart("/opt/KVR Scopera/scopera", &error)) << error.toStdString();
  EXPECT_TRUE(AutostartEnabled());
  const Validation validation = Validate(path);
  EXPECT_EQ(validation.exitCode, 0) << validation.says.toStdString();
  // Stricter than the check of the awkward paths: for the installed entry the validator may print
  // nothing at all.
  EXPECT_TRUE(validation.says.trimmed().isEmpty()) << validation.says.toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  file.close();
  EXPECT_EQ(ExecLine(text),
            "env \"SCOPERA_HOME=/srv/stacja 1\" SCOPERA_KEYRING=off \"/opt/KVR Scopera/scopera\" "
            "--tray")
      << "this station, on this folder, started in the tray";
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));

  // Turning autostart on a second time must replace the old entry and not fail because the file
  // exists.
  ASSERT_TRUE(WriteAutostart("/usr/bin/scopera", &error)) << "written again over the first";
  ASSERT_TRUE(RemoveAutostart(&error)) << error.toStdString();
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_FALSE(AutostartEnabled());
  EXPECT_TRUE(RemoveAutostart(&error)) << "nothing left to remove is no failure";
}

TEST_F(AutostartFolder, AFolderThatCannotBeMadeIsTold) {  // #29
  QFile blocker(dir.path() + "/config");
  // A directory cannot be created under a plain file, which makes the failure certain even for a
  // user whom permissions would not stop.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  blocker.close();
  QString error;
  EXPECT_FALSE(WriteAutostart("/usr/bin/scopera", &error));
  EXPECT_FALSE(error.isEmpty());
  // A failed write must not leave the station reporting that autostart is on.
  EXPECT_FALSE(AutostartEnabled());
}

}  // namespace
}  // namespace scopera
