// The station's menu reaches the administrator panel and the storage options: an administrator
// adds an operator, who then logs in with his own rights.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "admin/add_user_dialog.h"
#include "admin/admin_panel.h"
#include "link/controller.h"
#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "shell/main_window.h"
#include "storage/controller_options_dialog.h"
#include "support/cheap_passwords.h"
#include "support/fakes.h"
#include "support/temp_home.h"
#include "ui/modal_driver.h"
#include "users/session.h"

namespace scopera {
namespace {

using testing::WhenModalShows;

// Stands in for the login dialogs: whatever Login and Password hold at the moment of the call is
// handed back as if typed and confirmed. The two other questions return false and leave their
// outputs untouched.
class LoginScript : public TLoginDialogs {
 public:
  bool AskLogin(QString* login, QString* password) override {
    *login = Login;
    *password = Password;
    return true;
  }
  bool AskPassword(QString*) override { return false; }
  bool AskNewPassword(QString*, QString*) override { return false; }
  QString Login, Password;
};

// Each test gets its own main window, started up with scripted prompts and logins in place of real
// dialogs.
class AdminStation : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the window is constructed and cleared only after it is gone, so the variable
    // covers the window's whole life.
    qputenv("SCOPERA_FAST_START", "1");
    window = std::make_unique<TFMain>(QStringList{});
    // Both scripts go in before RunStartup, so that a question asked during startup already finds
    // them.
    window->SetPrompts(&prompts);
    window->SetLoginDialogs(&logins);
    window->RunStartup();
  }
  void TearDown() override {
    window.reset();
    qunsetenv("SCOPERA_FAST_START");
  }
  // Runs the session's login command with these answers. The command toggles: with somebody logged
  // in it logs out instead, so changing users takes two calls.
  void LogIn(const QString& login, const QString& password) {
    logins.Login = login;
    logins.Password = password;
    window->Session().LoginCommand();
  }

  testing::TempHome home;
  testing::CheapPasswordVerifiers cheapPasswords;
  testing::ScriptedPrompts prompts;
  LoginScript logins;
  // Declared last, so it is destroyed before the prompts and logins it was given pointers to, even
  // without TearDown.
  std::unique_ptr<TFMain> window;
};

TEST_F(AdminStation, AnAdministratorAddsAnOperatorWhoThenLogsIn) {  // #16
  TSession& session = window->Session();
  ASSERT_TRUE(session.Users.AddUser("Administrator", "admin", "tajne1", 2 | kAdministratorBits,
                                    Now() + 3650));
  QAction* panelEntry = window->Action("AdminPanel1");
  EXPECT_FALSE(panelEntry->isVisible());
  LogIn("admin", "tajne1");
  ASSERT_TRUE(session.Administrator());
  EXPECT_TRUE(panelEntry->isVisible());
  EXPECT_TRUE(panelEntry->isEnabled());

  bool added = false;
  // Handlers are registered before the trigger that opens the modal, because trigger returns only
  // once the modal has closed. The inner handler is likewise set before ActAddUser fires.
  WhenModalShows([&](QWidget* modal) {
    auto* panel = qobject_cast<TFAdminPanel*>(modal);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->LVUsers->topLevelItemCount(), 1);
    WhenModalShows([&](QWidget* dialog) {
      auto* add = qobject_cast<TAddUserDlg*>(dialog);
      ASSERT_NE(add, nullptr);
      add->EName->setText("Piotr Operator");
      add->ELogin->setText("piotr");
      add->EPswd->setText("haslo7");
      add->EPswdConfirm->setText("haslo7");
      // Index 1 with the administrator box cleared must yield exactly the rights value 1 checked
      // after the login below.
      add->CBRights->setCurrentIndex(1);
      add->CBAdmin->setChecked(false);
      add->BOk->click();
    });
    panel->ActAddUser->trigger();
    // Starts false and turns true only when the list grows from 1 to 2, so a panel that never
    // opened also fails the test.
    added = panel->LVUsers->topLevelItemCount() == 2;
    panel->accept();
  });
  panelEntry->trigger();
  EXPECT_TRUE(added);

  LogIn("", "");  // the login command logs the administrator out
  ASSERT_FALSE(session.LoggedIn());
  LogIn("piotr", "haslo7");
  ASSERT_TRUE(session.LoggedIn());
  EXPECT_EQ(session.CurrentRights(), 1);
  EXPECT_EQ(session.CurrentUserName(), "Piotr Operator");
  // Indexes count from zero: the administrator added first is 0, the operator 1.
  EXPECT_EQ(session.CurrentUserIndex(), 1);
  EXPECT_FALSE(panelEntry->isVisible()) << "no panel for an operator";
  EXPECT_FALSE(window->Action("ActControllerOptions")->isEnabled()) << "options need rights 2";
}

TEST_F(AdminStation, OptionsEntryOpensTheStorageOptions) {  // #16
  TSession& session = window->Session();
  ASSERT_TRUE(session.Users.AddUser("Kierownik", "szef", "tajne1", 2, Now() + 30));
  QAction* options = window->Action("ActControllerOptions");
  EXPECT_FALSE(options->isEnabled());
  LogIn("szef", "tajne1");
  ASSERT_TRUE(options->isEnabled());
  window->Controller()->FileSize = 10485760;
  QString title;
  int shownSize = 0;
  WhenModalShows([&](QWidget* modal) {
    auto* dialog = qobject_cast<TControlerOptionsDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    shownSize = dialog->SE_MaxFileSize->value();
    dialog->SE_SavePeriod->setValue(20);
    dialog->BOk->click();
  });
  options->trigger();
  EXPECT_EQ(title, "Ustawienia monitoringu");
  // The box shows 1520 for a stored 10485760, so the stored number is not displayed unchanged.
  EXPECT_EQ(shownSize, 1520);
  // SavePeriod is kept as a fraction of a day: 20 seconds is 20 / 86400, about 0.000231, and
  // multiplying by 86400 gives the seconds back.
  EXPECT_NEAR(window->Controller()->SavePeriod * 86400, 20, 1e-9);
  // The setting must reach the configuration as well as the controller. The default of 0 makes a
  // missing key fail.
  EXPECT_NEAR(window->MainCfg().ReadFloat("System", "SavePeriod", 0) * 86400, 20, 1e-9);
}

}  // namespace
}  // namespace scopera
