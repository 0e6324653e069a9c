#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QStringList>

#include "shell/main_window.h"
#include "support/cheap_passwords.h"
#include "support/env_guard.h"
#include "support/fakes.h"
#include "support/temp_home.h"
#include "users/session.h"

namespace scopera::testing {

// The desktop station started headless in a home of its own: prompts and logins scripted, the
// splash not paced, password verifiers cheap, no pause after a failed login. What it changes in
// the environment is given back when it goes.
struct StartedDesktop {
  StartedDesktop() : main(QStringList{}) {
    main.SetPrompts(&prompts);
    main.SetLoginDialogs(&logins);
    main.RunStartup();
    main.FinishStartup();
    main.Session().FailurePauseMs = 0;
  }
  ~StartedDesktop() { main.close(); }
  StartedDesktop(const StartedDesktop&) = delete;
  StartedDesktop& operator=(const StartedDesktop&) = delete;

  // "jan" (rights 1) and then "ewa" (rights 2) log in: `entry` is offered to the second only.
  // "ewa" stays logged in.
  void ExpectOfferedFromRightsTwo(QAction* entry) {
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->isEnabled()) << "nobody logged in";
    const struct {
      const char* login;
      int rights;
      bool enabled;
    } cases[] = {{"jan", 1, false}, {"ewa", 2, true}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.login);
      ASSERT_TRUE(main.Session().Users.AddUser(c.login, c.login, "tajne", c.rights, 80000));
      logins.Login = c.login;
      main.Session().LoginCommand();
      ASSERT_TRUE(main.Session().LoggedIn());
      EXPECT_EQ(entry->isEnabled(), c.enabled);
      if (!c.enabled) main.Session().LoginCommand();  // out again
    }
  }

  TempHome home;
  CheapPasswordVerifiers cheapPasswords;
  EnvGuard fastStart{"SCOPERA_FAST_START", "1"};
  ScriptedPrompts prompts;
  ScriptedLogins logins;
  TFMain main;
};

}  // namespace scopera::testing
