#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "devices/device.h"
#include "link/change_flags.h"
#include "link/controller.h"
#include "platform/tone_generator.h"
#include "shell/main_window.h"
#include "support/cheap_passwords.h"
#include "support/fakes.h"
#include "support/temp_home.h"
#include "ui/silent_wav.h"
#include "users/session.h"

namespace scopera::testing {

// The whole station, started headless in a fresh program folder, with scripted prompts and
// logins and a tone generator that only counts.
class OperatorStation : public ::testing::Test {
 protected:
  class CountingTone : public TToneGenerator {
   public:
    void Beep(int hertz, int ms) override {
      Beeps.emplace_back(hertz, ms);
      if (OnBeep) OnBeep();
    }
    std::vector<std::pair<int, int>> Beeps;
    std::function<void()> OnBeep;
  };

  class LoginScript : public TLoginDialogs {
   public:
    bool AskLogin(QString* login, QString* password) override {
      *login = Login;
      *password = Password;
      return true;
    }
    bool AskPassword(QString* password) override {
      *password = Password;
      return true;
    }
    bool AskNewPassword(QString*, QString*) override { return false; }
    QString Login, Password;
  };

  void SetUp() override {
    qputenv("SCOPERA_FAST_START", "1");
    main = std::make_unique<TFMain>(QStringList{});
    main->SetPrompts(&prompts);
    main->SetLoginDialogs(&logins);
    main->SetTone(&tone);
    main->RunStartup();
  }
  void TearDown() override {
    main.reset();
    qunsetenv("SCOPERA_FAST_START");
  }

  // The login command: logs the user in, or whoever is logged in out.
  void LogIn(const QString& login, const QString& password) {
    logins.Login = login;
    logins.Password = password;
    main->Session().LoginCommand();
  }
  // A device of model 23 at the address (created the first time) with the alarm word.
  TKVRDevice* Device(int address, uint32_t alarm) {
    TKVRDevice* device = main->Controller()->FindDevice(address);
    if (!device) {
      device = main->Controller()->AddDevice(address);
      device->SetModel(23);
    }
    device->Sample.AlarmWord = alarm;
    return device;
  }
  // As the link reports: a dcNoAnswer report marks the device not answering, any other one
  // answering.
  void Report(TKVRDevice* device, TChangeFlags flags) {
    main->Controller()->ReportDevice(device, flags);
  }

  TempHome home;
  CheapPasswordVerifiers cheapPasswords;
  ScriptedPrompts prompts;
  LoginScript logins;
  CountingTone tone;
  std::unique_ptr<TFMain> main;
};

}  // namespace scopera::testing
