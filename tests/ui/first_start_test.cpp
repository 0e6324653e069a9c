// A new installation as the demo prepares it: scopera-reset-users creates the administrator,
// then the station starts for the first time. The only event recorded is the removal of the
// accounts; no guarded file is reported as changed.

#include <gtest/gtest.h>

#include <QProcess>

#include "integrity/checksums.h"
#include "integrity/event_history.h"
#include "platform/registry_store.h"
#include "shell/main_window.h"
#include "support/fakes.h"
#include "support/temp_home.h"
#include "support/test_text.h"
#include "users/session.h"
#include "users/user_store.h"

namespace scopera {
namespace {

class NoLogins : public TLoginDialogs {
 public:
  bool AskLogin(QString*, QString*) override { return false; }
  bool AskPassword(QString*) override { return false; }
  bool AskNewPassword(QString*, QString*) override { return false; }
};

QStringList EventTexts() {
  QStringList texts;
  for (const QString& line : ReadEventHistory()) texts.append(line.section('\t', 1));
  return texts;
}

TEST(FirstStart, DemoSetUpAndFirstStartRecordNoFalseEvent) {  // #12
  testing::TempHome home;
  qputenv("SCOPERA_FAST_START", "1");
  qputenv("SCOPERA_ADMIN_PASSWORD", "demohaslo");

  QProcess tool;
  tool.start(SCOPERA_RESET_USERS_PATH, QStringList());  // the environment of the fresh home
  ASSERT_TRUE(tool.waitForFinished(60000));
  EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  const QStringList removal = {QString::fromUtf8("Konta wszystkich użytkowników zostały usunięte")};
  EXPECT_EQ(EventTexts(), removal);

  {
    testing::ScriptedPrompts prompts;
    NoLogins logins;
    TFMain main(QStringList{});
    main.SetPrompts(&prompts);
    main.SetLoginDialogs(&logins);
    main.RunStartup();
    EXPECT_EQ(EventTexts(), removal) << "the start-up found every file as it was left";
    EXPECT_TRUE(main.Session().Users.Authenticate("admin", "demohaslo").has_value());
  }
  for (const auto& [path, valueName] : GuardedFiles()) {
    SCOPED_TRACE(valueName.toStdString());
    EXPECT_TRUE(VerifyChecksum(valueName, path));
  }
  EXPECT_EQ(EventTexts(), removal);
  qunsetenv("SCOPERA_ADMIN_PASSWORD");
  qunsetenv("SCOPERA_FAST_START");
}

// The tool on a computer where the station has run before takes no first-run step: a file
// changed since is still found by the station.
TEST(FirstStart, ToolOnAnInstalledStationLeavesTheChecksumsAlone) {  // #12
  testing::TempHome home;
  qputenv("SCOPERA_ADMIN_PASSWORD", "demohaslo");
  TFirstRun().Check();  // the station ran here before
  home.WriteFile("Alarm.log", "dopisane z zewnatrz\r\n");
  QProcess tool;
  tool.start(SCOPERA_RESET_USERS_PATH, QStringList());
  ASSERT_TRUE(tool.waitForFinished(60000));
  EXPECT_EQ(tool.exitCode(), 0);
  EXPECT_FALSE(VerifyChecksum("AHFCRC", home.Path("Alarm.log")))
      << "no checksum stored for a file the tool did not write";
  qunsetenv("SCOPERA_ADMIN_PASSWORD");
}

}  // namespace
}  // namespace scopera
