// The station started as an installed program: its folder not writable, its data in the user's
// home; and its command line answering --help and --version without a display.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "install/run_program.h"
#include "platform/message_pump.h"

namespace scopera {
namespace {

using testing::RunProgram;

// This process's environment without the settings that would point the station elsewhere.
QProcessEnvironment PlainEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"SCOPERA_HOME", "SCOPERA_REGISTRY", "SCOPERA_SYSTEM_DIR",
                           "SCOPERA_KEY_FILE", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
    env.remove(name);
  return env;
}

// Starts the station and stops it once its settings file has appeared in `folder`, as the
// start-up writes it. False, with what it printed, when it ended by itself first.
::testing::AssertionResult RunsFrom(const QString& program, const QProcessEnvironment& env,
                                    const QString& folder) {
  QProcess station;
  station.setProcessEnvironment(env);
  station.setProcessChannelMode(QProcess::MergedChannels);
  station.start(program, {"--no-such-switch"});  // an unknown argument is ignored
  if (!station.waitForStarted()) return ::testing::AssertionFailure() << "did not start";
  PumpUntil(
      [&] {
        return QFile::exists(folder + "Library/Main.cfg") ||
               station.state() == QProcess::NotRunning;
      },
      120000);
  const bool running = station.state() == QProcess::Running;
  station.kill();
  station.waitForFinished();
  if (!running)
    return ::testing::AssertionFailure() << "ended by itself:\n" << station.readAll().toStdString();
  if (!QFile::exists(folder + "Library/Main.cfg"))
    return ::testing::AssertionFailure() << "no settings in " << folder.toStdString();
  return ::testing::AssertionSuccess();
}

TEST(InstalledStart, ReadOnlyProgramFolderRunsFromTheUsersDataFolder) {  // #18
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString bin = root.path() + "/bin";
  const QString home = root.path() + "/home";
  ASSERT_TRUE(QDir().mkpath(bin));
  ASSERT_TRUE(QDir().mkpath(home));
  ASSERT_TRUE(QFile::copy(SCOPERA_EXE, bin + "/scopera"));
  ASSERT_TRUE(QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
  struct Writable {  // again at the end, so that the temporary folder can go
    QString folder;
    ~Writable() {
      QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
  } writable{bin};

  QProcessEnvironment env = PlainEnvironment();
  env.insert("HOME", home);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("SCOPERA_FAST_START", "1");
  env.insert("SCOPERA_KEYRING", "off");
  const QString data = home + "/.local/share/scopera/";

  // SCOPERA_HOME still names the folder.
  QProcessEnvironment named = env;
  named.insert("SCOPERA_HOME", root.path() + "/named");
  EXPECT_TRUE(RunsFrom(bin + "/scopera", named, root.path() + "/named/"));
  EXPECT_FALSE(QDir(data).exists()) << "no data folder while SCOPERA_HOME is set";

  ASSERT_TRUE(RunsFrom(bin + "/scopera", env, data));
  EXPECT_TRUE(QFile::exists(data + "Library/ports.map")) << "a default file";
  EXPECT_TRUE(QDir(data + "Monitoring").exists());
  EXPECT_EQ(QDir(bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"scopera"})
      << "nothing is written beside the program";
}

TEST(CommandLine, HelpNamesTheSwitchesAndTheReadmesEnvironment) {  // #18
  // Every setting of the README's table of places.
  QFile readme(SCOPERA_SOURCE_DIR "/README.md");
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly | QIODevice::Text));
  QStringList settings;
  for (const QString& line : QString::fromUtf8(readme.readAll()).split('\n')) {
    if (!line.startsWith('|')) continue;
    auto it = QRegularExpression("SCOPERA_[A-Z_]+").globalMatch(line);
    while (it.hasNext()) settings.append(it.next().captured());
  }
  ASSERT_GE(settings.size(), 6) << "the README's table";

  QProcessEnvironment env = PlainEnvironment();
  env.remove("QT_QPA_PLATFORM");  // no window, so no display either
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  const auto help = RunProgram(SCOPERA_EXE, {"dbg", "--help"}, env);
  ASSERT_EQ(help.exitCode, 0) << help.Says().toStdString();
  const QString text = QString::fromUtf8(help.out);
  for (const char* word : {"dbg", "prod", "nomon", "advsrv", "--version"}) {
    SCOPED_TRACE(word);
    EXPECT_TRUE(text.contains(QRegularExpression(QString("\\n  %1 ").arg(word))))
        << text.toStdString();
  }
  for (const QString& setting : settings) {
    SCOPED_TRACE(setting.toStdString());
    EXPECT_TRUE(text.contains(setting));
  }

  const auto version = RunProgram(SCOPERA_EXE, {"--version"}, env);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "KVR Scopera 3.1\n");
  EXPECT_TRUE(version.err.isEmpty()) << version.err.toStdString();
}

}  // namespace
}  // namespace scopera
