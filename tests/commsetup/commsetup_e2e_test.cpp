// A new installation of the demo reaching the simulated bus through "Komunikacja fizyczna..."
// alone: no ports.map, no Main.cfg, nothing edited by hand; then started again on what the
// dialog stored.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>

#include "commsetup/config_dialog.h"
#include "commsetup/scan_dialog.h"
#include "devices/device.h"
#include "devicetree/device_list.h"
#include "link/controller.h"
#include "link/serial_port.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "shell/main_window.h"
#include "support/fakes.h"
#include "support/sim_process.h"
#include "support/temp_home.h"
#include "ui/modal_driver.h"
#include "users/user_store.h"

namespace scopera {
namespace {

class Administrator : public TLoginDialogs {
 public:
  bool AskLogin(QString* login, QString* password) override {
    *login = "admin";
    *password = Password;
    return true;
  }
  bool AskPassword(QString* password) override {
    *password = Password;
    return true;
  }
  bool AskNewPassword(QString*, QString*) override { return false; }
  QString Password = "demo-haslo";
};

class NewInstallation : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("SCOPERA_FAST_START", "1");
    // What scripts/run does for a new demo: the administrator, nothing else.
    qputenv("SCOPERA_ADMIN_PASSWORD", admin.Password.toUtf8());
    // Takes the administrator's password from the environment, so the variable must be set before
    // this call; it is removed right after, and the station runs without it.
    TUserStore().ResetUserStore();
    qunsetenv("SCOPERA_ADMIN_PASSWORD");
    link = home.Path("sim/kvr-link");
    // The folder must exist before the simulator can place its link there.
    QDir().mkpath(home.Path("sim"));
    sim = std::make_unique<testing::SimProcess>(
        KVR_SIM_PATH,
        QStringList{"--pty", link, "--seed", "3", "--device", "1:23:31", "--device", "2:240:31"});
    // A fatal failure here keeps the test body from running without a bus.
    ASSERT_TRUE(sim->Start(link)) << sim->Output().constData();
  }
  void TearDown() override {
    // The window goes first, so the station lets go of the port while the simulator still runs.
    main.reset();
    sim.reset();
    qunsetenv("SCOPERA_FAST_START");
  }
  TFMain& Start() {
    main = std::make_unique<TFMain>(QStringList{});
    // Prompts and logins are replaced before startup runs, so that a question raised there already
    // reaches the scripted answers.
    main->SetPrompts(&prompts);
    main->SetLoginDialogs(&admin);
    main->RunStartup();
    main->FinishStartup();
    return *main;
  }

  testing::TempHome home;
  Administrator admin;
  QString link;
  std::unique_ptr<testing::SimProcess> sim;
  testing::ScriptedPrompts prompts;
  std::unique_ptr<TFMain> main;
};

TEST_F(NewInstallation, ReachesTheSimulatedBusThroughTheCommunicationDialogAlone) {  // #16
  ASSERT_FALSE(QFileInfo::exists(LibraryDir() + "ports.map"));
  ASSERT_FALSE(QFileInfo::exists(LibraryDir() + "Main.cfg"));
  TFMain& station = Start();
  QAction* setup = station.Action("ActCommSettings");
  EXPECT_FALSE(setup->isEnabled()) << "nobody is logged in";
  station.Session().LoginCommand();
  ASSERT_TRUE(station.Session().Administrator());
  ASSERT_TRUE(setup->isEnabled());

  QString chosen;
  testing::WhenModalShows([&](QWidget* shown) {
    auto* dialog = qobject_cast<TFConfig*>(shown);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Ustawienia połączenia"));
    ASSERT_TRUE(dialog->AddDevicePort(link)) << prompts.Infos.join('\n').toStdString();
    chosen = dialog->Chosen()->Name;
    dialog->BOkClick();
    // If OK leaves the dialog open, closing it here lets trigger return, and the checks below fail
    // instead of the test hanging.
    if (dialog->isVisible()) dialog->reject();
  });
  setup->trigger();
  ASSERT_FALSE(chosen.isEmpty());
  EXPECT_TRUE(prompts.Infos.contains(QString::fromUtf8("Od teraz komunikacja odbywa się poprzez ") +
                                     chosen))
      << prompts.Infos.join('\n').toStdString();
  // Drops the three letters of the port name: "COM7" gives 7. The same number is expected again
  // after the restart.
  const int number = chosen.mid(3).toInt();
  EXPECT_TRUE(home.ReadFile("Library/ports.map")
                  .contains(QString("COM%1=%2\n").arg(number).arg(link).toUtf8()));

  EXPECT_FALSE(station.Action("ActCalls")->isEnabled()) << "no phone book on a direct line";

  // The bus answers: a scan finds both controllers.
  station.ScanDialog().SetRange(1, 2, false);
  station.ScanMBus();
  TController& controller = *station.Controller();
  // Replies arrive while messages are pumped, so the scan is waited for. The check is fatal
  // because device 2 is dereferenced below.
  ASSERT_TRUE(
      PumpUntil([&] { return controller.FindDevice(1) && controller.FindDevice(2); }, 15000))
      << prompts.Errors.join('\n').toStdString();
  EXPECT_TRUE(controller.Active);
  // The simulator was started with "2:240:31": address 2, model 240.
  EXPECT_EQ(controller.FindDevice(2)->Model, 240);

  // Started again, the station opens the same port from what the dialog stored.
  main.reset();
  // The references station and controller belonged to the window just destroyed and must not be
  // used from here on.
  TFMain& again = Start();
  // Nobody logs in or opens the dialog this time, so the open port can come only from the stored
  // settings.
  ASSERT_TRUE(again.Controller()->Active) << prompts.Errors.join('\n').toStdString();
  EXPECT_EQ(again.Controller()->Comm().Port(), number);
  again.ScanDialog().SetRange(2, 2, false);
  again.ScanMBus();
  EXPECT_TRUE(PumpUntil([&] { return again.Controller()->FindDevice(2) != nullptr; }, 15000));
}

}  // namespace
}  // namespace scopera
